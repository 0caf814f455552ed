// Block-buffered line splitting over a C stream: reads large blocks and cuts
// lines in memory, so that lines of any length, any byte value (255 included)
// and an unterminated last line all come through, and read errors are told
// apart from end of file.
#ifndef TJ_CORE_LINES_H
#define TJ_CORE_LINES_H

#include <zlib.h>  // for gzFile

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace tj {

/// Reading state over one open stream (a C stream, or a zlib stream that
/// reads gzip and plain bytes alike); the stream stays the caller's.
struct LineReader {
  std::FILE* file = nullptr;
  gzFile gz = nullptr;
  bool gzipCorrupt = false;  // the failed read was a cut-short or corrupt gzip stream
  std::unique_ptr<char[]> buffer;  // left uninitialised: only read bytes are used
  std::size_t capacity = 0;
  std::size_t blockSize = 0;  // the buffer grows to this for throughput
  std::size_t begin = 0;      // first unread byte in buffer
  std::size_t end = 0;        // one past the last valid byte
  bool atEof = false;
  int readErrno = 0;    // errno of a failed read, 0 when none
  long lineNumber = 0;  // 1-based number of the line last returned
};

/// Why a file was not read: a bad line (line > 0) or a failed read.
struct ReadProblem {
  long line = 0;      // 1-based line number, 0 when the stream failed
  std::string what;   // description of the fault, for the message
  int readErrno = 0;  // errno of a failed read
};

enum class LineStatus { kLine, kEnd, kError };

/// A reader over file whose reads grow from 4 KiB to blockSize bytes, so
/// that small files cost little and large ones stream in large blocks.
LineReader makeLineReader(std::FILE* file, std::size_t blockSize = 1 << 16);

/// The same over a zlib stream.
LineReader makeLineReader(gzFile gz, std::size_t blockSize = 1 << 16);

/// Next line without its newline; valid until the next call. kError when the
/// stream failed (readErrno tells why), kEnd at end of file.
LineStatus nextLine(LineReader& reader, std::string_view& line);

/// Up to size unread bytes, fewer at end of file, without consuming them.
/// Empty on a read error (readErrno tells) as at end of file.
std::string_view peekAhead(LineReader& reader, std::size_t size);

/// Appends every unread byte to text; false on a read error.
bool readRest(LineReader& reader, std::string& text);

}  // namespace tj

#endif
