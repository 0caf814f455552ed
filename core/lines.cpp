// Line splitting over large blocks: one read per block and memchr per line
// instead of one getc per character. zlib's stream passes plain bytes
// through unchanged, so one path reads compressed and plain files.
#include "lines.h"

#include <cerrno>
#include <cstring>  // for memchr, memcpy, memmove

namespace tj {

namespace {

LineReader emptyReader(std::size_t blockSize) {
  constexpr std::size_t kFirstBlock = 4096;
  LineReader r;
  r.blockSize = blockSize < 16 ? 16 : blockSize;
  r.capacity = r.blockSize < kFirstBlock ? r.blockSize : kFirstBlock;
  r.buffer.reset(new char[r.capacity]);
  return r;
}

// Reads up to size bytes from the reader's stream into to; 0 at end of
// file, and 0 with readErrno set on failure.
std::size_t readBytes(LineReader& r, char* to, std::size_t size) {
  errno = 0;
  if (r.gz != nullptr) {
    const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    const int got = gzread(r.gz, to, chunk);
    int zerr = Z_OK;
    if (got > 0) return static_cast<std::size_t>(got);
    gzerror(r.gz, &zerr);
    // zlib keeps "unexpected end of file" (Z_BUF_ERROR) as a soft error and
    // then reports plain end of file: a gzip stream cut short.
    if (got == 0 && zerr != Z_BUF_ERROR) return 0;
    r.gzipCorrupt = zerr != Z_ERRNO;
    r.readErrno = zerr == Z_ERRNO && errno != 0 ? errno : EIO;
    return 0;
  }
  const std::size_t got = std::fread(to, 1, size, r.file);
  if (got == 0 && std::ferror(r.file)) r.readErrno = errno != 0 ? errno : EIO;
  return got;
}

// Moves the unread tail to the front and appends one block. Returns false on
// a read error.
bool refill(LineReader& r) {
  const std::size_t kept = r.end - r.begin;
  if (r.begin > 0) {
    if (kept > 0) std::memmove(r.buffer.get(), r.buffer.get() + r.begin, kept);
    r.begin = 0;
    r.end = kept;
  }
  // Double the buffer when one line fills it, and on every read until the
  // block size is reached.
  if (r.end == r.capacity || r.capacity < r.blockSize) {
    std::unique_ptr<char[]> bigger(new char[2 * r.capacity]);
    std::memcpy(bigger.get(), r.buffer.get(), r.end);
    r.buffer = std::move(bigger);
    r.capacity *= 2;
  }
  const std::size_t got = readBytes(r, r.buffer.get() + r.end, r.capacity - r.end);
  r.end += got;
  if (got == 0) {
    if (r.readErrno != 0) return false;
    r.atEof = true;
  }
  return true;
}

}  // namespace

LineReader makeLineReader(std::FILE* file, std::size_t blockSize) {
  LineReader r = emptyReader(blockSize);
  r.file = file;
  return r;
}

LineReader makeLineReader(gzFile gz, std::size_t blockSize) {
  LineReader r = emptyReader(blockSize);
  r.gz = gz;
  return r;
}

std::string_view peekAhead(LineReader& r, std::size_t size) {
  while (r.end - r.begin < size && !r.atEof && r.readErrno == 0) {
    if (!refill(r)) return {};
  }
  const std::size_t have = r.end - r.begin;
  return std::string_view(r.buffer.get() + r.begin, have < size ? have : size);
}

bool readRest(LineReader& r, std::string& text) {
  for (;;) {
    if (r.readErrno != 0) return false;
    text.append(r.buffer.get() + r.begin, r.end - r.begin);
    r.begin = r.end;
    if (r.atEof) return true;
    if (!refill(r)) return false;
  }
}

LineStatus nextLine(LineReader& r, std::string_view& line) {
  std::size_t searched = r.begin;  // bytes before this hold no newline
  for (;;) {
    if (r.readErrno != 0) return LineStatus::kError;
    const char* base = r.buffer.get();
    const void* nl = std::memchr(base + searched, '\n', r.end - searched);
    if (nl != nullptr) {
      const std::size_t at = static_cast<const char*>(nl) - base;
      line = std::string_view(base + r.begin, at - r.begin);
      r.begin = at + 1;
      ++r.lineNumber;
      return LineStatus::kLine;
    }
    if (r.atEof) {
      if (r.begin == r.end) return LineStatus::kEnd;
      line = std::string_view(base + r.begin, r.end - r.begin);
      r.begin = r.end;
      ++r.lineNumber;
      return LineStatus::kLine;
    }
    searched = r.end - r.begin;  // offset after the move that refill makes
    if (!refill(r)) return LineStatus::kError;
  }
}

}  // namespace tj
