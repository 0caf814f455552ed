// Helpers shared by the fuzz targets: in-memory files and stream capture.
#ifndef TJ_FUZZ_UTIL_H
#define TJ_FUZZ_UTIL_H

#include <sys/mman.h>  // for memfd_create
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

/// Aborts the run with a message: a property of the target did not hold.
#define FUZZ_CHECK(cond)                                                                 \
  do {                                                                                   \
    if (!(cond)) {                                                                       \
      std::fprintf(stderr, "property failed: %s at %s:%d\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

/// A file in memory with a path that fopen accepts; removed on destruction.
struct MemFile {
  int fd = -1;
  std::string path;
  explicit MemFile(std::string_view content) {
    fd = memfd_create("fuzz", 0);
    if (fd < 0) std::abort();
    std::size_t done = 0;
    while (done < content.size()) {
      const ssize_t n = write(fd, content.data() + done, content.size() - done);
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
    path = "/proc/self/fd/" + std::to_string(fd);
  }
  ~MemFile() { close(fd); }
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;
};

/// A stream whose text is kept in memory.
struct Capture {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&buffer, &size);
  std::string text() {
    std::fflush(stream);
    return std::string(buffer, size);
  }
  ~Capture() {
    std::fclose(stream);
    std::free(buffer);
  }
};

/// A read stream over bytes (fmemopen refuses an empty buffer, so empty
/// input reads from /dev/null instead).
inline std::FILE* readStream(const unsigned char* data, std::size_t size) {
  if (size == 0) return std::fopen("/dev/null", "r");
  return fmemopen(const_cast<unsigned char*>(data), size, "r");
}

/// Up to 32 points of coordinates made from the input bytes, in the range
/// that 8.3 columns can hold (-999.999 to 9999.999), three decimals each.
inline std::vector<double> coordinatesFrom(const unsigned char* data, std::size_t size) {
  std::vector<double> xyz;
  for (std::size_t i = 0; i + 3 <= size && xyz.size() < 3 * 32; i += 3) {
    const std::uint32_t bits = data[i] | (data[i + 1] << 8) | (data[i + 2] << 16);
    xyz.push_back(static_cast<double>(bits % 10999999) / 1000.0 - 999.999);
  }
  xyz.resize(xyz.size() / 3 * 3);
  return xyz;
}

#endif
