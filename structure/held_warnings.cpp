// Warnings held in memory until they are given out.
#include "held_warnings.h"

#include <cstdlib>  // for free

namespace tj {

HeldWarnings::HeldWarnings() : stream(open_memstream(&text, &size)) {}

HeldWarnings::~HeldWarnings() {
  if (stream != nullptr) std::fclose(stream);
  std::free(text);
}

void HeldWarnings::giveTo(std::FILE* to) {
  if (stream == nullptr || std::fflush(stream) != 0) return;
  if (to != nullptr && size > 0) std::fwrite(text, 1, size, to);
}

}  // namespace tj
