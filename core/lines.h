// Block-buffered line splitting over a file descriptor, a C stream, a zlib
// stream or text in memory: reads large blocks and cuts lines in memory, so
// that long lines, any byte value (255 included) and an unterminated last
// line all come through, and read errors are told apart from end of file.
// Memory stays bounded: a line longer than the reader's maxLine is either
// cut to its first maxLine bytes (cutLongLines) or ends reading with an
// error, never buffered whole.
#ifndef TJ_CORE_LINES_H
#define TJ_CORE_LINES_H

#include <zlib.h>  // for gzFile

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace tj {

struct GzipMembers;

/// Longest line kept whole by default: 16 MiB.
constexpr std::size_t kMaxLine = std::size_t{1} << 24;

/// Longest line, kept or not, that a reader that cuts long lines reads past
/// before it gives up on the input: 256 MiB.
constexpr std::size_t kMaxSkippedLine = std::size_t{1} << 28;

/// Reading state over one open source; the stream or descriptor stays the
/// caller's.
struct LineReader {
  std::FILE* file = nullptr;
  gzFile gz = nullptr;
  GzipMembers* members = nullptr;  // a gzip file inflated whole
  int fd = -1;                     // a plain file read with read(2)
  bool gzipCorrupt = false;  // the failed read was a cut-short or corrupt gzip stream
  bool outOfMemory = false;  // the failed read was an inflate without memory
  std::unique_ptr<char[]> storage;  // left uninitialised: only read bytes are used
  char* data = nullptr;             // storage, or text in memory
  std::size_t capacity = 0;
  std::size_t blockSize = 0;  // the buffer grows to this for throughput
  std::size_t begin = 0;      // first unread byte in data
  std::size_t end = 0;        // one past the last valid byte
  bool atEof = false;
  int readErrno = 0;               // errno of a failed read, 0 when none
  long lineNumber = 0;             // 1-based number of the line last returned
  std::size_t maxLine = kMaxLine;  // longest line returned whole
  bool cutLongLines = false;       // a longer line comes as its first maxLine bytes
  bool lineTooLong = false;        // reading ended at a line longer than allowed
  bool unterminated = false;       // the line last returned had no newline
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

/// The same over a gzip file inflated whole (gzip_members.h), which must
/// outlive the reader.
LineReader makeLineReader(GzipMembers& members, std::size_t blockSize = 1 << 20);

/// The same over a descriptor, read with read(2) in blocks of up to 1 MiB.
LineReader makeFdLineReader(int fd, std::size_t blockSize = 1 << 20);

/// The same over text in memory, which must outlive the reader; nothing is
/// copied.
LineReader makeLineReader(std::string_view text);

/// Next line without its newline; valid until the next call. kError when the
/// stream failed (readErrno tells why) or a line is longer than the reader
/// allows (lineTooLong), kEnd at end of file.
LineStatus nextLine(LineReader& reader, std::string_view& line);

/// The next lines, as many whole ones as the buffer holds (one at least),
/// consumed at once: each ends at a newline or at the end of lines (the
/// input's last line without a newline, or a line longer than maxLine,
/// which comes cut as nextLine cuts it). Valid until the next call. The
/// caller counts the lines into lineNumber, and cuts those longer than
/// maxLine to it where it cuts long lines. kEnd and kError as nextLine.
LineStatus nextLines(LineReader& reader, std::string_view& lines);

/// Up to size unread bytes, fewer at end of file, without consuming them.
/// Empty on a read error (readErrno tells) as at end of file.
std::string_view peekAhead(LineReader& reader, std::size_t size);

/// Appends every unread byte to text; false on a read error, and at a line
/// longer than the reader takes (lineTooLong, as nextLine sets it; its
/// bytes are not kept).
bool readRest(LineReader& reader, std::string& text);

/// What a failed read of reader says, after "cannot read NAME: " or, for a
/// line too long, after "NAME line N: ".
std::string lineTooLongMessage(const LineReader& reader);

}  // namespace tj

#endif
