// Line splitting over large blocks: one fread per block and memchr per line
// instead of one getc per character.
#include "lines.h"

#include <cerrno>
#include <cstring>  // for memchr, memcpy, memmove

LineReader makeLineReader(std::FILE* file, std::size_t blockSize) {
  LineReader r;
  constexpr std::size_t kFirstBlock = 4096;
  r.file = file;
  r.blockSize = blockSize < 16 ? 16 : blockSize;
  r.capacity = r.blockSize < kFirstBlock ? r.blockSize : kFirstBlock;
  r.buffer.reset(new char[r.capacity]);
  return r;
}

namespace {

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
  errno = 0;
  const std::size_t got =
      std::fread(r.buffer.get() + r.end, 1, r.capacity - r.end, r.file);
  r.end += got;
  if (got == 0) {
    if (std::ferror(r.file)) {
      r.readErrno = errno != 0 ? errno : EIO;
      return false;
    }
    r.atEof = true;
  }
  return true;
}

}  // namespace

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
