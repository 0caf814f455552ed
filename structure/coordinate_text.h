// Coordinate text files of the fragment tool: an optional ">" header line,
// then data lines of numbers, blank-separated or in fixed 8-column fields.
// The data end at the first line whose number of values differs from the
// first data line's, at an empty line, at end of file, or at a ">".
#ifndef TJ_STRUCTURE_COORDINATE_TEXT_H
#define TJ_STRUCTURE_COORDINATE_TEXT_H

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lines.h"

namespace tj {

/// The flat run of values read from one file; callers cut it into x y z.
/// lastLine is the line of the last values read; unreadLines counts the
/// lines after the data's end that are neither blank nor a closing "END",
/// so that a caller can tell that the file says more than was read.
struct DoubleVector {
  std::vector<double> data;
  long lastLine = 0;
  long unreadLines = 0;
};

/// Line source of the fragment tool: a ">" ends the line it is on, and
/// every later line reads as empty, so the data end there.
struct XyzLines {
  LineReader& reader;
  bool atMark = false;
};

/// Length of the next line (0 for empty, end of file or a ">"), or -1 when
/// the stream failed.
int readLine(XyzLines& source, std::string_view& line);

/// Number of blank-separated fields of a line (any run of blanks, tabs and
/// carriage returns separates them), appended to values. A field that is not
/// wholly a finite number is described in bad (when bad is still empty).
int parseDoubleVector(std::string_view line, std::vector<double>& values,
                      std::string& bad);

/// The three values of columns 1-8, 9-16 and 17-24 (text after column 24 is
/// ignored), appended to values; returns 3. A short line or a field without a
/// number is described in bad.
int parseDoubleVectorPDBxyz(std::string_view line, std::vector<double>& values,
                            std::string& bad);

/// Reads the file from its current position into vector; a ">" header line,
/// if there, goes to header (when given). nullopt on success.
std::optional<ReadProblem> readDoubleVector(std::FILE* file, DoubleVector& vector,
                                            std::string* header, bool pdbxyz);

/// The same from a line reader (a compressed file, standard input).
std::optional<ReadProblem> readDoubleVector(LineReader& reader, DoubleVector& vector,
                                            std::string* header, bool pdbxyz);

}  // namespace tj

#endif
