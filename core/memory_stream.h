// A C stream that collects what is written to it in memory: messages of
// work done on several threads, put back in order before they are printed.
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
  /// Everything written; the stream is closed.
  std::string text() {
    if (stream != nullptr) std::fclose(stream);
    stream = nullptr;
    return data != nullptr ? std::string(data, size) : std::string();
  }
};

}  // namespace tj

#endif
