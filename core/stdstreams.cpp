// Standard descriptors: a process started with standard output closed would
// otherwise hand descriptor 1 to the first file it opens, and a result line
// would land in, say, the log file.
#include "stdstreams.h"

#include <fcntl.h>   // for open, fcntl
#include <malloc.h>  // for mallopt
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

void holdFreedMemory() {
  // Up to these sizes, freed memory stays in the process and blocks come
  // from its heap, not from a mapping of their own that is unmapped on free.
  constexpr int kTrimThreshold = 256 << 20;
  constexpr int kMapThreshold = 32 << 20;
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  mallopt(M_MMAP_THRESHOLD, kMapThreshold);
}

bool flushedCleanly(std::FILE* stream) {
  return std::fflush(stream) == 0 && std::ferror(stream) == 0;
}

}  // namespace tj
