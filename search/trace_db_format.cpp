// The checksum and the coordinate conversions of the trace database's format.
#include "trace_db_format.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

#include "cpu.h"

namespace tj {

namespace tracedb {

std::uint32_t checksum(const void* p, std::size_t size) {
  // zlib takes a length of at most UINT_MAX at once.
  uLong crc = ::crc32(0L, Z_NULL, 0);
  const auto* bytes = static_cast<const Bytef*>(p);
  while (size > 0) {
    const auto n = static_cast<uInt>(std::min<std::size_t>(size, UINT_MAX));
    crc = ::crc32(crc, bytes, n);
    bytes += n;
    size -= n;
  }
  return static_cast<std::uint32_t>(crc);
}

bool inThousandths(double x, std::int32_t& v) {
  if (x == 0.0) {
    v = std::signbit(x) ? kNegativeZero : 0;
    return true;
  }
  const double scaled = std::nearbyint(x * 1000.0);
  if (!(std::fabs(scaled) <= 2147483647.0)) return false;
  v = static_cast<std::int32_t>(scaled);
  return static_cast<double>(v) / 1000.0 == x;
}

namespace {

// count coordinates from thousandths at p (little-endian int32) to out:
// one exact division each, so without branches: -0.0 is +0.0 given its
// sign bit. The same bits at every width; compiled for each below.
[[gnu::always_inline]] inline void fromThousandthsLoop(const unsigned char* __restrict p,
                                                       std::size_t count,
                                                       double* __restrict out) {
  for (std::size_t i = 0; i < count; ++i) {
    std::int32_t v = 0;
    if constexpr (kLittleEndian) {
      std::memcpy(&v, p + 4 * i, sizeof v);
    } else {
      v = get<std::int32_t>(p + 4 * i);
    }
    const auto negativeZero = static_cast<std::uint64_t>(v == kNegativeZero);
    const std::int32_t w = v & static_cast<std::int32_t>(negativeZero - 1);
    const double x = static_cast<double>(w) / 1000.0;
    out[i] = bitsOf<double>(bitsOf<std::uint64_t>(x) | (negativeZero << 63));
  }
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void fromThousandthsAvx2(const unsigned char* __restrict p,
                                                 std::size_t count,
                                                 double* __restrict out) {
  fromThousandthsLoop(p, count, out);
}
#endif

}  // namespace

void fromThousandths(const unsigned char* __restrict p, std::size_t count,
                     double* __restrict out) {
#if defined(__x86_64__)
  if (simdInUse() != Simd::kSse2) return fromThousandthsAvx2(p, count, out);
#endif
  fromThousandthsLoop(p, count, out);
}

}  // namespace tracedb

}  // namespace tj
