// The one place that decides which instruction set the vector kernels use.
// Every kernel is written so that its results are the same bits at every
// width; the choice changes only the speed. TJ_SIMD (sse2, avx2 or avx512)
// forces a narrower set, for tests and benchmarks that compare the widths.
#ifndef TJ_CORE_CPU_H
#define TJ_CORE_CPU_H

#include <string>
#include <vector>

namespace tj {

/// The instruction sets the kernels are written for, narrowest first. Avx2
/// means AVX2 with FMA, BMI and POPCNT; Avx512 adds AVX-512 F, DQ, BW and VL.
enum class Simd { kSse2 = 0, kAvx2 = 1, kAvx512 = 2 };

/// Every instruction set this processor runs, narrowest first (SSE2, the
/// x86-64 baseline, always).
const std::vector<Simd>& availableSimd();

/// The instruction set the kernels use now: TJ_SIMD's where it names one
/// this processor runs, else the widest it runs.
Simd simdInUse();

/// The name TJ_SIMD spells it with: "sse2", "avx2" or "avx512".
const char* simdName(Simd s);

/// What is wrong with TJ_SIMD: empty when it is unset or names an
/// instruction set this processor runs; else a message for the user.
std::string simdSettingProblem();

/// Of a kernel (or a width) for each instruction set, the one of the set in
/// use.
template <typename T>
T bySimd(T avx512, T avx2, T sse2) {
  switch (simdInUse()) {
    case Simd::kAvx512:
      return avx512;
    case Simd::kAvx2:
      return avx2;
    case Simd::kSse2:
      break;
  }
  return sse2;
}

/// Makes the kernels use s from now on (tests and benchmarks that compare
/// the widths in one process); false, and nothing changed, when this
/// processor does not run s.
bool useSimd(Simd s);

}  // namespace tj

#endif
