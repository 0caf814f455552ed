// The processor's instruction sets, read once, and the one in use.
#include "cpu.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string_view>

#include "text_escape.h"

namespace tj {

namespace {

// Detects the processor's instruction sets once, picks one at the first query and keeps it in an
// atomic that useSimd can replace. The choice is TJ_SIMD's set if probe found it, else the last
// entry of the list, so the list must stay ordered narrowest first. simdSettingProblem reads the
// variable again and changes nothing, so a bad value is reported only where a caller asks.
std::vector<Simd> probe() {
  std::vector<Simd> sets{Simd::kSse2};
#if defined(__x86_64__)
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
                    __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt");
  if (avx2) sets.push_back(Simd::kAvx2);
  // Requiring avx2 keeps the sets nested: with the AVX-512 flags but no FMA, the list holds just
  // kSse2.
  if (avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")) {
    sets.push_back(Simd::kAvx512);
  }
#endif
  return sets;
}

constexpr Simd kAll[] = {Simd::kSse2, Simd::kAvx2, Simd::kAvx512};

// TJ_SIMD as written, or nullptr when unset or empty.
const char* setting() {
  const char* value = std::getenv("TJ_SIMD");
  return value != nullptr && *value != '\0' ? value : nullptr;
}

bool runs(Simd s) {
  const std::vector<Simd>& sets = availableSimd();
  return std::find(sets.begin(), sets.end(), s) != sets.end();
}

// An unusable setting is passed over silently: TJ_SIMD=avx512 where only sse2 and avx2 run gives
// kAvx2.
Simd chosenAtStart() {
  if (const char* value = setting()) {
    for (const Simd s : kAll)
      if (std::string_view(value) == simdName(s) && runs(s)) return s;
  }
  return availableSimd().back();
}

std::atomic<int>& inUse() {
  // Initialised at the first call, so later changes to TJ_SIMD do not alter the choice.
  static std::atomic<int> chosen{static_cast<int>(chosenAtStart())};
  return chosen;
}

}  // namespace

const std::vector<Simd>& availableSimd() {
  static const std::vector<Simd> sets = probe();
  return sets;
}

Simd simdInUse() {
  return static_cast<Simd>(inUse().load(std::memory_order_relaxed));
}

const char* simdName(Simd s) {
  switch (s) {
    case Simd::kSse2:
      return "sse2";
    case Simd::kAvx2:
      return "avx2";
    case Simd::kAvx512:
      return "avx512";
  }
  return "sse2";
}

std::string simdSettingProblem() {
  const char* value = setting();
  if (value == nullptr) return {};
  std::string have;
  for (const Simd s : availableSimd())
    have += std::string(have.empty() ? "" : ", ") + simdName(s);
  for (const Simd s : kAll) {
    // A known name returns from within the loop; an unknown one reaches the last message.
    if (std::string_view(value) != simdName(s)) continue;
    if (runs(s)) return {};
    return "TJ_SIMD=" + std::string(value) +
           " names an instruction set this processor lacks (it runs " + have + ")";
  }
  return "TJ_SIMD=" + quotedValue(value) +
         " is not an instruction set of the kernels (sse2, avx2 or avx512)";
}

bool useSimd(Simd s) {
  if (!runs(s)) return false;
  inUse().store(static_cast<int>(s), std::memory_order_relaxed);
  return true;
}

}  // namespace tj
