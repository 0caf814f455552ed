// Standard descriptors: a process started with standard output closed would
// otherwise hand descriptor 1 to the first file it opens, and a result line
// would land in, say, the log file.
#include "stdstreams.h"

#include <fcntl.h>   // for open, fcntl
#include <unistd.h>  // for close

#include <cerrno>

namespace tj {

void reserveStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int got = open("/dev/null", O_RDONLY);
      if (got >= 0 && got != fd) close(got);  // fd was taken meanwhile
    }
  }
}

bool flushedCleanly(std::FILE* stream) {
  return std::fflush(stream) == 0 && std::ferror(stream) == 0;
}

}  // namespace tj
