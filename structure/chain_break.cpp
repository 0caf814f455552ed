// Cutting a trace at its chain breaks.
#include "chain_break.h"

#include <cstddef>

namespace tj {

// A break between points i - 1 and i ends one stretch and begins the next at i: five points broken
// after the second give [0, 2) and [2, 5).
std::vector<std::pair<std::int32_t, std::int32_t>> unbrokenStretches(
    const std::vector<double>& xyz, bool lookForBreaks) {
  const auto n = static_cast<std::int32_t>(xyz.size() / 3);
  std::vector<std::pair<std::int32_t, std::int32_t>> stretches;
  std::int32_t begin = 0;
  for (std::int32_t i = 1; lookForBreaks && i < n; ++i) {
    const double* a = &xyz[3 * static_cast<std::size_t>(i - 1)];
    if (isChainBreak(a, a + 3)) {
      stretches.emplace_back(begin, i);
      begin = i;
    }
  }
  // Added even for an empty trace, which gives [0, 0).
  stretches.emplace_back(begin, n);
  return stretches;
}

}  // namespace tj
