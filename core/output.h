// Output files named on a command line: created only when they are not one
// of the inputs, and flushed and closed with every failure reported.
#ifndef TJ_CORE_OUTPUT_H
#define TJ_CORE_OUTPUT_H

#include <cstdio>
#include <string>
#include <vector>

namespace tj {

/// A stream written by the program; closed on destruction when owned.
struct OutputStream {
  std::FILE* file = nullptr;
  bool owned = false;
  OutputStream() = default;
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;
  ~OutputStream();
};

/// True when path names an existing file that is the open descriptor fd or
/// the file named other.
bool namesSameFile(const std::string& path, int fd, const std::string& other = "");

/// Creates (or truncates) name for writing, unless it is one of the inputs
/// (open descriptors, or names not yet opened); false after a message on err
/// naming the output as what ("log file", "matrix file", ...).
bool createOutput(const std::string& name, const char* what,
                  const std::vector<int>& inputFds,
                  const std::vector<std::string>& inputNames, std::FILE* err,
                  OutputStream& stream);

/// Flushes and, when owned, closes the stream; false when anything written
/// did not reach it.
bool finishOutput(OutputStream& stream);

}  // namespace tj

#endif
