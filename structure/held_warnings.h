// Warnings held back: a read that may still fail, or that runs beside
// another read, writes its warnings here, and they are given out later in
// the order the inputs were named.
#ifndef TJ_STRUCTURE_HELD_WARNINGS_H
#define TJ_STRUCTURE_HELD_WARNINGS_H

#include <cstddef>
#include <cstdio>

namespace tj {

/// A stream that holds what is written to it until giveTo: the warnings of
/// a read that may still fail, or that runs beside another read and must
/// come out in the order of the inputs. stream is null when no memory was
/// to be had.
struct HeldWarnings {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* stream = nullptr;
  HeldWarnings();
  HeldWarnings(const HeldWarnings&) = delete;
  HeldWarnings& operator=(const HeldWarnings&) = delete;
  ~HeldWarnings();
  /// Writes what was held so far to to.
  void giveTo(std::FILE* to);
};

}  // namespace tj

#endif
