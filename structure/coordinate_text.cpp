// Coordinate text reader of the fragment tool.
#include "coordinate_text.h"

#include <sys/stat.h>  // for fstat

#include <cstddef>

#include "numbers.h"
#include "text_escape.h"

namespace tj {

namespace {

constexpr std::string_view kSeparators = " \t\r";
constexpr std::size_t kFieldWidth = 8;
constexpr std::size_t kFixedColumns = 3 * kFieldWidth;

bool isSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

bool isWhiteOnly(std::string_view line) {
  return line.find_first_not_of(kSeparators) == std::string_view::npos;
}

// A ">" starts a new header-like record: the text before it is still a line,
// and nothing after it is data.
int cutAtMark(XyzLines& source, std::string_view& line) {
  if (const auto mark = line.find('>'); mark != std::string_view::npos) {
    source.atMark = true;
    line = line.substr(0, mark);
  }
  return line.size() > 0x7fffffff ? 0x7fffffff : static_cast<int>(line.size());
}

}  // namespace

int readLine(XyzLines& source, std::string_view& line) {
  line = {};
  if (source.atMark) return 0;
  switch (nextLine(source.reader, line)) {
    case LineStatus::kError:
      return -1;
    case LineStatus::kEnd:
      return 0;
    case LineStatus::kLine:
      break;
  }
  return cutAtMark(source, line);
}

int parseDoubleVector(std::string_view line, std::vector<double>& values,
                      std::string& bad) {
  int count = 0;
  const std::size_t size = line.size();
  std::size_t pos = 0;
  for (;;) {
    while (pos < size && isSeparator(line[pos])) ++pos;
    if (pos == size) break;
    // The number is converted as it is found; a field is one only when
    // the number ends at a separator or at the end of the line.
    double v = 0.0;
    const std::size_t length = parseLeadingNumber(line.substr(pos), v);
    std::size_t stop = pos + length;
    if (length > 0 && (stop == size || isSeparator(line[stop]))) {
      values.push_back(v);
    } else {
      while (stop < size && !isSeparator(line[stop])) ++stop;
      if (bad.empty()) bad = "not a number: " + quotedValue(line.substr(pos, stop - pos));
    }
    ++count;
    pos = stop;
  }
  return count;
}

int parseDoubleVectorPDBxyz(std::string_view line, std::vector<double>& values,
                            std::string& bad) {
  if (line.size() < kFixedColumns) {
    if (bad.empty()) {
      bad = "fixed-column line has " + std::to_string(line.size()) +
            " characters, 24 are needed";
    }
    return 3;
  }
  for (std::size_t f = 0; f < 3; ++f) {
    const std::string_view field = line.substr(f * kFieldWidth, kFieldWidth);
    double v = 0.0;
    if (parsePaddedNumber(field, v)) {
      values.push_back(v);
    } else if (bad.empty()) {
      bad = "columns " + std::to_string(f * kFieldWidth + 1) + "-" +
            std::to_string((f + 1) * kFieldWidth) +
            " hold no number: " + quotedValue(field);
    }
  }
  return 3;
}

std::optional<ReadProblem> readDoubleVector(std::FILE* file, DoubleVector& vector,
                                            std::string* header, bool pdbxyz) {
  LineReader reader = makeLineReader(file);
  return readDoubleVector(reader, vector, header, pdbxyz);
}

std::optional<ReadProblem> readDoubleVector(LineReader& reader, DoubleVector& vector,
                                            std::string* header, bool pdbxyz) {
  XyzLines source{reader};
  vector.data.clear();
  // Room for the values of a plain file, so that they are not copied as
  // they grow: a value with its separator takes at least 7 bytes in the
  // files this reads (more take their room as they come).
  struct stat st;
  if (reader.fd >= 0 && fstat(reader.fd, &st) == 0 && S_ISREG(st.st_mode))
    vector.data.reserve(static_cast<std::size_t>(st.st_size) / 7);
  std::string_view line;
  std::string bad;

  const auto failedRead = [&]() { return ReadProblem{0, "", source.reader.readErrno}; };
  // Length of the next data line, with a blank line in fixed-column mode
  // taken as empty: there every non-empty line would otherwise count 3.
  const auto next = [&]() {
    const int len = readLine(source, line);
    if (len > 0 && pdbxyz && isWhiteOnly(line)) return 0;
    return len;
  };
  const auto parse = [&](std::vector<double>& values) {
    return pdbxyz ? parseDoubleVectorPDBxyz(line, values, bad)
                  : parseDoubleVector(line, values, bad);
  };

  // The optional header is a first line that begins with ">".
  int len = 0;
  switch (nextLine(source.reader, line)) {
    case LineStatus::kError:
      return failedRead();
    case LineStatus::kEnd:
      return std::nullopt;
    case LineStatus::kLine:
      if (!line.empty() && line.front() == '>') {
        if (header != nullptr) header->assign(line.substr(1));
        len = next();
      } else {
        len = cutAtMark(source, line);
        if (len > 0 && pdbxyz && isWhiteOnly(line)) len = 0;
      }
      break;
  }
  if (len < 0) return failedRead();
  if (len == 0) return std::nullopt;

  // Values go straight into the result; a line that ends the data or is
  // bad takes its values back out.
  std::vector<double>& data = vector.data;
  std::size_t mark = data.size();
  const int expected = parse(data);
  for (;;) {
    if (!bad.empty()) {
      data.resize(mark);
      return ReadProblem{source.reader.lineNumber, bad, 0};
    }
    vector.lastLine = source.reader.lineNumber;
    len = next();
    if (len < 0) return failedRead();
    if (len == 0) break;
    mark = data.size();
    if (parse(data) != expected) {
      data.resize(mark);
      break;
    }
  }
  // The line that ended the data, then the rest of the input.
  const auto counts = [](std::string_view text) {
    return !isWhiteOnly(text) && trimBlanks(text) != "END";
  };
  if (source.reader.lineNumber > vector.lastLine && (source.atMark || counts(line))) {
    ++vector.unreadLines;
  }
  for (;;) {
    const LineStatus status = nextLine(source.reader, line);
    if (status == LineStatus::kError) return failedRead();
    if (status == LineStatus::kEnd) break;
    if (counts(line)) ++vector.unreadLines;
  }
  return std::nullopt;
}

}  // namespace tj
