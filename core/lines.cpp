// Line splitting over large blocks: one read per block and memchr per line
// instead of one getc per character. Plain files are read with read(2)
// straight into the line buffer; regular gzip files are inflated whole by
// members (gzip_members.h), and zlib's stream serves the largest ones and
// standard input.
#include "lines.h"

#include <unistd.h>  // for read

#include <algorithm>
#include <cerrno>
#include <cstring>  // for memchr, memcpy, memmove

#include "gzip_members.h"

namespace tj {

namespace {

LineReader emptyReader(std::size_t blockSize) {
  constexpr std::size_t kFirstBlock = 4096;
  LineReader r;
  r.blockSize = blockSize < 16 ? 16 : blockSize;
  r.capacity = r.blockSize < kFirstBlock ? r.blockSize : kFirstBlock;
  r.storage.reset(new char[r.capacity]);
  r.data = r.storage.get();
  return r;
}

// Reads up to size bytes from the reader's source into to; 0 at end of
// file, and 0 with readErrno set on failure.
std::size_t readBytes(LineReader& r, char* to, std::size_t size) {
  errno = 0;
  if (r.fd >= 0) {
    for (;;) {
      const ssize_t got = ::read(r.fd, to, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno == EINTR) continue;
      r.readErrno = errno != 0 ? errno : EIO;
      return 0;
    }
  }
  if (r.members != nullptr) {
    const std::size_t got = readGzipMembers(*r.members, to, size);
    if (got > 0) return got;
    if (r.members->outOfMemory) {
      r.outOfMemory = true;
      r.readErrno = ENOMEM;
      return 0;
    }
    if (r.members->corrupt) {
      r.gzipCorrupt = true;
      r.readErrno = EIO;
      return 0;
    }
    if (r.members->zlib == nullptr) return 0;
    // The rest of the file streams through zlib.
    r.gz = r.members->zlib;
    r.members = nullptr;
  }
  if (r.gz != nullptr) {
    const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    const int got = gzread(r.gz, to, chunk);
    int zerr = Z_OK;
    if (got > 0) return static_cast<std::size_t>(got);
    gzerror(r.gz, &zerr);
    // zlib keeps "unexpected end of file" (Z_BUF_ERROR) as a soft error and
    // then reports plain end of file: a gzip stream cut short.
    if (got == 0 && zerr != Z_BUF_ERROR) return 0;
    r.outOfMemory = zerr == Z_MEM_ERROR;
    r.gzipCorrupt = zerr != Z_ERRNO && zerr != Z_MEM_ERROR;
    r.readErrno = zerr == Z_ERRNO && errno != 0 ? errno : EIO;
    return 0;
  }
  if (r.file == nullptr) return 0;  // text in memory: all of it is there
  const std::size_t got = std::fread(to, 1, size, r.file);
  if (got == 0 && std::ferror(r.file)) r.readErrno = errno != 0 ? errno : EIO;
  return got;
}

// Moves the unread tail to the front and appends one block. Returns false on
// a read error.
bool refill(LineReader& r) {
  const std::size_t kept = r.end - r.begin;
  if (r.begin > 0) {
    if (kept > 0) std::memmove(r.data, r.data + r.begin, kept);
    r.begin = 0;
    r.end = kept;
  }
  // Double the buffer when one line fills it, and on every read until the
  // block size is reached; a line never needs more than maxLine and a block.
  const std::size_t most = r.maxLine + r.blockSize;
  if ((r.end == r.capacity || r.capacity < r.blockSize) && r.capacity < most) {
    const std::size_t size = std::min(2 * r.capacity, most);
    std::unique_ptr<char[]> bigger(new char[size]);
    std::memcpy(bigger.get(), r.data, r.end);
    r.storage = std::move(bigger);
    r.data = r.storage.get();
    r.capacity = size;
  }
  const std::size_t got = readBytes(r, r.data + r.end, r.capacity - r.end);
  r.end += got;
  if (got == 0) {
    if (r.readErrno != 0) return false;
    r.atEof = true;
  }
  return true;
}

// Ends reading at an over-long line.
LineStatus tooLong(LineReader& r) {
  r.lineTooLong = true;
  r.readErrno = EFBIG;
  return LineStatus::kError;
}

// The unread bytes hold the first maxLine bytes of a line and no newline:
// they are kept as the line, and the rest of it is read and dropped.
LineStatus cutLine(LineReader& r, std::string_view& line) {
  const std::size_t keep = r.begin + r.maxLine;
  std::size_t skipped = r.end - keep;
  // The kept part goes to the front, the rest of the buffer takes the reads.
  std::memmove(r.data, r.data + r.begin, r.maxLine);
  r.begin = 0;
  r.end = r.maxLine;
  for (;;) {
    const std::size_t got = readBytes(r, r.data + r.end, r.capacity - r.end);
    if (got == 0) {
      if (r.readErrno != 0) return LineStatus::kError;
      r.atEof = true;
      r.unterminated = true;
      break;
    }
    const char* from = r.data + r.end;
    const void* nl = std::memchr(from, '\n', got);
    if (nl != nullptr) {
      const std::size_t rest = got - (static_cast<const char*>(nl) - from) - 1;
      std::memmove(r.data + r.end, static_cast<const char*>(nl) + 1, rest);
      line = std::string_view(r.data + r.begin, r.maxLine);
      r.begin = r.end;
      r.end += rest;
      ++r.lineNumber;
      return LineStatus::kLine;
    }
    skipped += got;
    if (skipped > kMaxSkippedLine) return tooLong(r);
  }
  line = std::string_view(r.data + r.begin, r.maxLine);
  r.begin = r.end;
  ++r.lineNumber;
  return LineStatus::kLine;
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

LineReader makeLineReader(GzipMembers& members, std::size_t blockSize) {
  LineReader r = emptyReader(blockSize);
  r.members = &members;
  return r;
}

LineReader makeFdLineReader(int fd, std::size_t blockSize) {
  LineReader r = emptyReader(blockSize);
  r.fd = fd;
  return r;
}

LineReader makeLineReader(std::string_view text) {
  LineReader r;
  r.data = const_cast<char*>(text.data());
  r.capacity = r.end = r.blockSize = text.size();
  r.atEof = true;
  // Text in memory is there whole: its lines cost nothing more.
  r.maxLine = text.size() + 1;
  return r;
}

std::string_view peekAhead(LineReader& r, std::size_t size) {
  while (r.end - r.begin < size && !r.atEof && r.readErrno == 0 &&
         r.end - r.begin < r.maxLine) {
    if (!refill(r)) return {};
  }
  const std::size_t have = r.end - r.begin;
  return std::string_view(r.data + r.begin, have < size ? have : size);
}

bool readRest(LineReader& r, std::string& text) {
  // The lines kept are held to the bound of the lines read one by one, so
  // that a stream without newlines (/dev/zero) is refused within that bound
  // instead of filling the memory.
  const std::size_t limit = r.cutLongLines ? kMaxSkippedLine : r.maxLine;
  std::size_t sinceNewline = 0;
  long lines = r.lineNumber;
  for (;;) {
    if (r.readErrno != 0) return false;
    const char* at = r.data + r.begin;
    const char* const end = r.data + r.end;
    while (at < end) {
      const void* nl = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
      const char* stop = nl != nullptr ? static_cast<const char*>(nl) : end;
      sinceNewline += static_cast<std::size_t>(stop - at);
      if (sinceNewline > limit) {
        r.lineNumber = lines;
        tooLong(r);
        return false;
      }
      if (nl == nullptr) break;
      sinceNewline = 0;
      ++lines;
      at = stop + 1;
    }
    text.append(r.data + r.begin, r.end - r.begin);
    r.begin = r.end;
    if (r.atEof) return true;
    if (!refill(r)) return false;
  }
}

LineStatus nextLine(LineReader& r, std::string_view& line) {
  std::size_t searched = r.begin;  // bytes before this hold no newline
  for (;;) {
    if (r.readErrno != 0) return LineStatus::kError;
    const char* base = r.data;
    const void* nl = std::memchr(base + searched, '\n', r.end - searched);
    if (nl != nullptr) {
      const std::size_t at =
          static_cast<std::size_t>(static_cast<const char*>(nl) - base);
      if (at - r.begin > r.maxLine) {
        if (!r.cutLongLines) return tooLong(r);
        line = std::string_view(base + r.begin, r.maxLine);
      } else {
        line = std::string_view(base + r.begin, at - r.begin);
      }
      r.begin = at + 1;
      ++r.lineNumber;
      r.unterminated = false;
      return LineStatus::kLine;
    }
    if (r.atEof) {
      if (r.begin == r.end) return LineStatus::kEnd;
      if (r.end - r.begin > r.maxLine && !r.cutLongLines) return tooLong(r);
      const std::size_t size = std::min(r.end - r.begin, r.maxLine);
      line = std::string_view(base + r.begin, size);
      r.begin = r.end;
      ++r.lineNumber;
      r.unterminated = true;
      return LineStatus::kLine;
    }
    if (r.end - r.begin > r.maxLine) {
      if (!r.cutLongLines) return tooLong(r);
      return cutLine(r, line);
    }
    searched = r.end - r.begin;  // offset after the move that refill makes
    if (!refill(r)) return LineStatus::kError;
  }
}

LineStatus nextLines(LineReader& r, std::string_view& lines) {
  for (;;) {
    if (r.readErrno != 0) return LineStatus::kError;
    const std::size_t have = r.end - r.begin;
    if (have > 0) {
      const void* last = memrchr(r.data + r.begin, '\n', have);
      if (last != nullptr) {
        const std::size_t stop =
            static_cast<std::size_t>(static_cast<const char*>(last) - r.data) + 1;
        lines = std::string_view(r.data + r.begin, stop - r.begin);
        r.begin = stop;
        r.unterminated = false;
        return LineStatus::kLine;
      }
      if (r.atEof) {
        lines = std::string_view(r.data + r.begin, have);
        r.begin = r.end;
        r.unterminated = true;
        return LineStatus::kLine;
      }
      if (have > r.maxLine) {
        // One line longer than is kept: nextLine cuts it or refuses it.
        const LineStatus status = nextLine(r, lines);
        if (status == LineStatus::kLine) --r.lineNumber;
        return status;
      }
    } else if (r.atEof) {
      return LineStatus::kEnd;
    }
    if (!refill(r)) return LineStatus::kError;
  }
}

std::string lineTooLongMessage(const LineReader& r) {
  const std::size_t limit = r.cutLongLines ? kMaxSkippedLine : r.maxLine;
  return "line " + std::to_string(r.lineNumber + 1) + " is longer than " +
         std::to_string(limit >> 20) + " MiB without a newline: no file of structures " +
         "or coordinates has such a line";
}

}  // namespace tj
