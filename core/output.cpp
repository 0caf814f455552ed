// Output files. An output is compared with the inputs by device and inode,
// so another path to the same file (a link, "./", "../dir/") is caught
// before the file is truncated.
#include "output.h"

#include <sys/stat.h>  // for stat, fstat

#include <cerrno>
#include <cstring>  // for strerror

#include "stdstreams.h"

namespace tj {

namespace {

bool same(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

OutputStream::~OutputStream() {
  if (file != nullptr && owned) std::fclose(file);
}

bool namesSameFile(const std::string& path, int fd, const std::string& other) {
  struct stat out {};
  if (::stat(path.c_str(), &out) != 0) return false;
  struct stat in {};
  if (fd >= 0 && ::fstat(fd, &in) == 0 && same(out, in)) return true;
  return !other.empty() && ::stat(other.c_str(), &in) == 0 && same(out, in);
}

bool createOutput(const std::string& name, const char* what,
                  const std::vector<int>& inputFds,
                  const std::vector<std::string>& inputNames, std::FILE* err,
                  OutputStream& stream) {
  bool isInput = false;
  for (const int fd : inputFds) isInput = isInput || namesSameFile(name, fd);
  for (const auto& input : inputNames)
    isInput = isInput || namesSameFile(name, -1, input);
  if (isInput) {
    std::fprintf(err, "Sorry: %s %s is an input file\n", what, name.c_str());
    return false;
  }
  stream.file = std::fopen(name.c_str(), "w");
  stream.owned = stream.file != nullptr;
  if (stream.file == nullptr) {
    std::fprintf(err, "Sorry: cannot create %s %s: %s\n", what, name.c_str(),
                 std::strerror(errno));
    return false;
  }
  return true;
}

bool finishOutput(OutputStream& stream) {
  if (stream.file == nullptr) return true;
  bool ok = flushedCleanly(stream.file);
  if (stream.owned) ok = std::fclose(stream.file) == 0 && ok;
  stream.file = nullptr;
  return ok;
}

}  // namespace tj
