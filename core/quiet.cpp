/*
 * Keeps one process-wide atomic flag, false at start; relaxed access orders no other memory.
 */
#include "quiet.h"

#include <atomic>

namespace tj {

namespace {

std::atomic<bool> quietRun{false};

}  // namespace

void setQuiet(bool quiet) {
  quietRun.store(quiet, std::memory_order_relaxed);
}

bool quiet() {
  return quietRun.load(std::memory_order_relaxed);
}

}  // namespace tj
