// A C stream that collects what is written to it in memory: messages of
// work done on several threads, put back in order before they are printed,
// and the warnings of a read that may still fail or that runs beside
// another read, given out later in the order the inputs were named.
#ifndef TJ_CORE_MEMORY_STREAM_H
#define TJ_CORE_MEMORY_STREAM_H

#include <cstdio>
#include <cstdlib>  // for free
#include <string>

namespace tj {

/// The stream is null when it could not be opened (no memory).
struct MemoryStream {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* stream = nullptr;
  MemoryStream() : stream(open_memstream(&data, &size)) {}
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;
  ~MemoryStream() {
    if (stream != nullptr) std::fclose(stream);
    std::free(data);
  }
  /// Writes what was written so far to out (nothing when out is null); the
  /// stream stays open.
  void giveTo(std::FILE* out) {
    if (stream == nullptr || std::fflush(stream) != 0) return;
    if (out != nullptr && size > 0) std::fwrite(data, 1, size, out);
  }
  /// Everything written; the stream is closed.
  std::string text() {
    if (stream != nullptr) std::fclose(stream);
    stream = nullptr;
    return data != nullptr ? std::string(data, size) : std::string();
  }
};

}  // namespace tj

#endif
