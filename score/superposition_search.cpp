// The seeded iterative superposition search. Both sets are moved to their
// own centroid and laid out one array per coordinate, padded to whole
// vectors; the seeds' motions come from prefix sums of the pairs' moments
// in double precision, so a seed costs no more than its first step. One
// pass over the pairs (in 16 lanes of single-precision numbers, run in
// registers 16, 8 or 4 wide as the processor allows, each lane's sums
// added in one fixed order and moved into double precision every 64 of its
// pairs, so that every width gives the same bits) applies a motion and gathers at
// once the TM-score's sum, the pairs within each GDT cutoff, and the
// moments of the pairs within the search's cutoff, from which the next
// motion follows. The passes only guide the search: every value reported
// is computed again in double precision from the motion reported. A set of
// pairs is known by its size and the sums of the two halves of a 64-bit mix
// of each pair's index; a seed stops when it reaches a set that this search
// has seen before, since from there it would repeat an earlier seed's steps.
#include "superposition_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>  // for memcpy

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "cpu.h"
#include "power.h"

namespace tj {

namespace {

constexpr int kMaxLanes = 16;
// Padding pairs sit this far apart: no cutoff selects them and their
// TM-score terms vanish below rounding.
constexpr float kFar = 1e8f;
// The passes add in single precision, each lane carrying at most this many
// pairs before its sums move into double precision.
constexpr std::size_t kFloatRun = 64;
// Most superpositions one start takes before it is left, and how many in a
// row may fail to improve its measure (the pairs within the cutoff, or the
// TM-score's sum) before it is left.
constexpr int kMaxSteps = 20;
constexpr int kStaleSteps = 2;
// Fewest pairs that a superposition is computed from.
constexpr int kMinSelected = 3;
// Shortest seed fragment.
constexpr int kMinSeed = 4;
// Most starting points of one seed length.
constexpr int kSeedStarts = 8;
// Up to this many pairs, every seed of every length at every starting
// point is iterated in every search: on short chains a pair more or less
// within a cutoff weighs much, and the passes cost little. The TM-score's
// search, one search rather than ten, does so on longer chains too.
constexpr std::int32_t kEverySeedUpTo = 40;
constexpr std::int32_t kEveryTmSeedUpTo = 80;
// Otherwise the TM-score's search iterates from this many seeds, and each
// GDT cutoff's from as many seeds and the best motions already found.
constexpr int kTmStarts = 4;
constexpr int kGdtStarts = 32;
// Each GDT cutoff is searched twice: re-superposing on the pairs within the
// cutoff, and on those within this multiple of it (while counting the
// cutoff's own pairs), which lets a set grow by pairs just outside it.
constexpr double kGdtWiderSelection = 1.25;
// Last, each cutoff's best set is grown on purpose: superposed again with
// the nearest 1, 2, 4 and 8 pairs outside it.
constexpr int kGrowBy[] = {1, 2, 4, 8};

// The pairs as the passes read them: both sets centred on their own
// centroid, one single-precision array per coordinate, padded to whole
// vectors, and each pair's fingerprint terms (the halves of its key).
struct Layout {
  std::int32_t n = 0;
  std::size_t padded = 0;
  std::vector<float> data;           // ax, ay, az, bx, by, bz; padded each
  std::vector<std::uint32_t> index;  // key's low, high half; padded each
  double ca[3] = {}, cb[3] = {};
  // prefix[15 * k + f]: over the first k pairs, the sums of a (f 0-2), of b
  // (3-5) and of b_r a_c (6 + 3 r + c), in double precision.
  std::vector<double> prefix;
  const float* col(int c) const { return data.data() + c * padded; }
  const std::uint32_t* key(int c) const { return index.data() + c * padded; }
  // Every column a pass reads: both structures' coordinates, the keys' halves.
  struct Columns {
    const float *ax, *ay, *az, *bx, *by, *bz;
    const std::uint32_t *i1, *i2;
  };
  Columns columns() const {
    return {col(0), col(1), col(2), col(3), col(4), col(5), key(0), key(1)};
  }
};

// Pair l's key: l mixed into 64 bits (output l of the splitmix64
// generator), so that different sets of pairs have different key sums even
// when their sizes and index sums agree. The passes add each half of the
// keys in 32-bit lanes, wrapping modulo 2^32: exact integer sums, the same
// in any order and at any vector width.
std::uint64_t pairKey(std::size_t l) {
  std::uint64_t z = (static_cast<std::uint64_t>(l) + 1) * 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

Layout makeLayout(const double* a, const double* b, std::int32_t n) {
  Layout p;
  p.n = n;
  p.padded = (static_cast<std::size_t>(n) + kMaxLanes - 1) / kMaxLanes * kMaxLanes;
  p.data.assign(6 * p.padded, 0.0f);
  p.index.assign(2 * p.padded, 0u);
  for (std::int32_t l = 0; l < n; ++l) {
    for (int k = 0; k < 3; ++k) {
      p.ca[k] += a[3 * l + k];
      p.cb[k] += b[3 * l + k];
    }
  }
  for (int k = 0; k < 3; ++k) {
    p.ca[k] /= n;
    p.cb[k] /= n;
  }
  p.prefix.assign(15 * (static_cast<std::size_t>(n) + 1), 0.0);
  for (std::size_t l = 0; l < p.padded; ++l) {
    const bool real = l < static_cast<std::size_t>(n);
    double x[3] = {}, y[3] = {};
    for (int k = 0; k < 3; ++k) {
      if (real) {
        x[k] = a[3 * l + k] - p.ca[k];
        y[k] = b[3 * l + k] - p.cb[k];
      }
      p.data[k * p.padded + l] = real ? static_cast<float>(x[k]) : kFar;
      p.data[(3 + k) * p.padded + l] = static_cast<float>(y[k]);
    }
    if (!real) continue;
    const std::uint64_t key = pairKey(l);
    p.index[l] = static_cast<std::uint32_t>(key);
    p.index[p.padded + l] = static_cast<std::uint32_t>(key >> 32);
    const double* from = &p.prefix[15 * l];
    double* to = &p.prefix[15 * (l + 1)];
    for (int k = 0; k < 3; ++k) {
      to[k] = from[k] + x[k];
      to[3 + k] = from[3 + k] + y[k];
    }
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) to[6 + 3 * r + c] = from[6 + 3 * r + c] + y[r] * x[c];
  }
  return p;
}

// What one pass gathers.
struct PassSums {
  double tm = 0.0;
  int within[kGdtCutoffCount] = {};
  // The selected pairs: their number, sums of a, of b and of b_r a_c, and
  // the sums (modulo 2^32) of the low and the high halves of their keys,
  // the set's fingerprint.
  int count = 0;
  double sa[3] = {}, sb[3] = {}, sba[9] = {};
  std::uint32_t key1 = 0, key2 = 0;
};

template <int W>
struct Lanes {
  typedef float V __attribute__((vector_size(W * sizeof(float))));
  typedef std::int32_t M __attribute__((vector_size(W * sizeof(float))));
  typedef std::uint32_t U __attribute__((vector_size(W * sizeof(float))));
};

template <int W, typename T, typename V>
[[gnu::always_inline]] inline T lanesSum(const V& v) {
  T x[W];
  std::memcpy(x, &v, sizeof x);
  T s = 0;
  for (int i = 0; i < W; ++i) s += x[i];
  return s;
}

// The sum of the kMaxLanes logical lanes of a run, in a tree that halves
// them: lane i adds lane i + 8, then i + 4, i + 2 and i + 1. The same order
// at every vector width.
inline float lanesTreeSum(const float* x) {
  static_assert(kMaxLanes == 16);
  float y[8], z[4];
  for (int i = 0; i < 8; ++i) y[i] = x[i] + x[i + 8];
  for (int i = 0; i < 4; ++i) z[i] = y[i] + y[i + 4];
  return (z[0] + z[2]) + (z[1] + z[3]);
}

// One pass of the motion (r, t) of the centred b onto the centred a; with
// select, also the moments of the pairs closer than sqrt(selectSq).
template <int W, bool select>
[[gnu::always_inline]] inline void passLanes(const Layout& p, const double* rd,
                                             const double* td, double invD0sqd,
                                             double selectSqd, PassSums& out) {
  typedef typename Lanes<W>::V V;
  typedef typename Lanes<W>::M M;
  typedef typename Lanes<W>::U U;
  const auto [ax, ay, az, bx, by, bz, i1, i2] = p.columns();
  float r[9], t[3];
  for (int k = 0; k < 9; ++k) r[k] = static_cast<float>(rd[k]);
  for (int k = 0; k < 3; ++k) t[k] = static_cast<float>(td[k]);
  const float invD0sq = static_cast<float>(invD0sqd);
  const float selectSq = static_cast<float>(selectSqd);
  const V zero = {};
  const V one = zero + 1.0f;
  const M noMask = {};
  const U noKey = {};
  M w0 = noMask, w1 = noMask, w2 = noMask, w3 = noMask, w4 = noMask, count = noMask;
  U key1 = noKey, key2 = noKey;
  const float c0 = static_cast<float>(kGdtCutoffs[0] * kGdtCutoffs[0]),
              c1 = static_cast<float>(kGdtCutoffs[1] * kGdtCutoffs[1]),
              c2 = static_cast<float>(kGdtCutoffs[2] * kGdtCutoffs[2]),
              c3 = static_cast<float>(kGdtCutoffs[3] * kGdtCutoffs[3]),
              c4 = static_cast<float>(kGdtCutoffs[4] * kGdtCutoffs[4]);
  double tmSum = 0.0;
  double moments[15] = {};
  // Pair l adds to logical lane l % kMaxLanes at every width: a register of
  // W lanes runs the kMaxLanes lanes in kMaxLanes / W pieces, one after the
  // other, each over every kMaxLanes-th pair of the run.
  for (std::size_t run = 0; run < p.padded; run += kFloatRun * kMaxLanes) {
    const std::size_t runEnd = std::min(p.padded, run + kFloatRun * kMaxLanes);
    float lanes[16][kMaxLanes];
    for (int piece = 0; piece < kMaxLanes; piece += W) {
      V tm = zero;
      V sa0 = zero, sa1 = zero, sa2 = zero, sb0 = zero, sb1 = zero, sb2 = zero;
      V s00 = zero, s01 = zero, s02 = zero, s10 = zero, s11 = zero, s12 = zero,
        s20 = zero, s21 = zero, s22 = zero;
      for (std::size_t l = run + piece; l < runEnd; l += kMaxLanes) {
        V x, y, z, u, v, w;
        std::memcpy(&x, ax + l, sizeof x);
        std::memcpy(&y, ay + l, sizeof y);
        std::memcpy(&z, az + l, sizeof z);
        std::memcpy(&u, bx + l, sizeof u);
        std::memcpy(&v, by + l, sizeof v);
        std::memcpy(&w, bz + l, sizeof w);
        const V dx = x - (r[0] * u + r[1] * v + r[2] * w + t[0]);
        const V dy = y - (r[3] * u + r[4] * v + r[5] * w + t[1]);
        const V dz = z - (r[6] * u + r[7] * v + r[8] * w + t[2]);
        const V d2 = dx * dx + dy * dy + dz * dz;
        tm += one / (one + d2 * invD0sq);
        // A comparison gives -1 in the lanes where it holds.
        w0 -= (d2 < c0);
        w1 -= (d2 < c1);
        w2 -= (d2 < c2);
        w3 -= (d2 < c3);
        w4 -= (d2 < c4);
        if constexpr (!select) continue;
        const M s = d2 < selectSq;
        count -= s;
        U k1, k2;
        std::memcpy(&k1, i1 + l, sizeof k1);
        std::memcpy(&k2, i2 + l, sizeof k2);
        key1 += k1 & (U)s;
        key2 += k2 & (U)s;
        const V sx = (V)(s & (M)x), sy = (V)(s & (M)y), sz = (V)(s & (M)z);
        sa0 += sx;
        sa1 += sy;
        sa2 += sz;
        sb0 += (V)(s & (M)u);
        sb1 += (V)(s & (M)v);
        sb2 += (V)(s & (M)w);
        s00 += u * sx;
        s01 += u * sy;
        s02 += u * sz;
        s10 += v * sx;
        s11 += v * sy;
        s12 += v * sz;
        s20 += w * sx;
        s21 += w * sy;
        s22 += w * sz;
      }
      std::memcpy(&lanes[0][piece], &tm, sizeof tm);
      if constexpr (!select) continue;
      const V* m[15] = {&sa0, &sa1, &sa2, &sb0, &sb1, &sb2, &s00, &s01,
                        &s02, &s10, &s11, &s12, &s20, &s21, &s22};
      for (int k = 0; k < 15; ++k) std::memcpy(&lanes[1 + k][piece], m[k], sizeof tm);
    }
    tmSum += lanesTreeSum(lanes[0]);
    if constexpr (!select) continue;
    for (int k = 0; k < 15; ++k) moments[k] += lanesTreeSum(lanes[1 + k]);
  }
  out.tm = tmSum;
  out.within[0] = lanesSum<W, std::int32_t>(w0);
  out.within[1] = lanesSum<W, std::int32_t>(w1);
  out.within[2] = lanesSum<W, std::int32_t>(w2);
  out.within[3] = lanesSum<W, std::int32_t>(w3);
  out.within[4] = lanesSum<W, std::int32_t>(w4);
  if constexpr (!select) return;
  out.count = lanesSum<W, std::int32_t>(count);
  out.key1 = lanesSum<W, std::uint32_t>(key1);
  out.key2 = lanesSum<W, std::uint32_t>(key2);
  for (int k = 0; k < 3; ++k) {
    out.sa[k] = moments[k];
    out.sb[k] = moments[3 + k];
  }
  for (int k = 0; k < 9; ++k) out.sba[k] = moments[6 + k];
}

using PassKernel = void (*)(const Layout&, const double*, const double*, double, double,
                            PassSums&);

#if defined(__x86_64__)
#define TJ_SEARCH_WIDE 1
// The selecting pass of passLanes<16, true> written with the processor's
// mask registers: a comparison's mask counts its pairs by a population
// count and adds the selected pairs' terms in place, where passLanes adds
// the terms masked to zero. Adding a zero leaves a lane's sum as it is (no
// sum here is ever -0), so every lane adds the same numbers in the same
// order, and the sums are the same to the bit.
[[gnu::target("avx512f,avx512dq,avx512vl,avx2,fma,popcnt")]] void selectPass16(
    const Layout& p, const double* rd, const double* td, double invD0sqd,
    double selectSqd, PassSums& out) {
  const auto [ax, ay, az, bx, by, bz, i1, i2] = p.columns();
  const __m512 r0 = _mm512_set1_ps(static_cast<float>(rd[0])),
               r1 = _mm512_set1_ps(static_cast<float>(rd[1])),
               r2 = _mm512_set1_ps(static_cast<float>(rd[2])),
               r3 = _mm512_set1_ps(static_cast<float>(rd[3])),
               r4 = _mm512_set1_ps(static_cast<float>(rd[4])),
               r5 = _mm512_set1_ps(static_cast<float>(rd[5])),
               r6 = _mm512_set1_ps(static_cast<float>(rd[6])),
               r7 = _mm512_set1_ps(static_cast<float>(rd[7])),
               r8 = _mm512_set1_ps(static_cast<float>(rd[8]));
  const __m512 t0 = _mm512_set1_ps(static_cast<float>(td[0])),
               t1 = _mm512_set1_ps(static_cast<float>(td[1])),
               t2 = _mm512_set1_ps(static_cast<float>(td[2]));
  const __m512 invD0sq = _mm512_set1_ps(static_cast<float>(invD0sqd));
  const __m512 selectSq = _mm512_set1_ps(static_cast<float>(selectSqd));
  const __m512 zero = _mm512_setzero_ps();
  const __m512 one = _mm512_set1_ps(static_cast<float>(1.0));
  const __m512 c0 = _mm512_set1_ps(static_cast<float>(kGdtCutoffs[0] * kGdtCutoffs[0])),
               c1 = _mm512_set1_ps(static_cast<float>(kGdtCutoffs[1] * kGdtCutoffs[1])),
               c2 = _mm512_set1_ps(static_cast<float>(kGdtCutoffs[2] * kGdtCutoffs[2])),
               c3 = _mm512_set1_ps(static_cast<float>(kGdtCutoffs[3] * kGdtCutoffs[3])),
               c4 = _mm512_set1_ps(static_cast<float>(kGdtCutoffs[4] * kGdtCutoffs[4]));
  int w0 = 0, w1 = 0, w2 = 0, w3 = 0, w4 = 0, count = 0;
  __m512i key1 = _mm512_setzero_si512(), key2 = _mm512_setzero_si512();
  double tmSum = 0.0;
  double moments[15] = {};
  for (std::size_t run = 0; run < p.padded; run += kFloatRun * 16) {
    const std::size_t runEnd = std::min(p.padded, run + kFloatRun * 16);
    __m512 tm = zero;
    __m512 sa0 = zero, sa1 = zero, sa2 = zero, sb0 = zero, sb1 = zero, sb2 = zero;
    __m512 s00 = zero, s01 = zero, s02 = zero, s10 = zero, s11 = zero, s12 = zero,
           s20 = zero, s21 = zero, s22 = zero;
    for (std::size_t l = run; l < runEnd; l += 16) {
      const __m512 x = _mm512_loadu_ps(ax + l), y = _mm512_loadu_ps(ay + l),
                   z = _mm512_loadu_ps(az + l), u = _mm512_loadu_ps(bx + l),
                   v = _mm512_loadu_ps(by + l), w = _mm512_loadu_ps(bz + l);
      // As passLanes: x - (((r0 u + r1 v) + r2 w) + t0), and so on.
      const __m512 dx = _mm512_sub_ps(
          x, _mm512_add_ps(
                 _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(r0, u), _mm512_mul_ps(r1, v)),
                               _mm512_mul_ps(r2, w)),
                 t0));
      const __m512 dy = _mm512_sub_ps(
          y, _mm512_add_ps(
                 _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(r3, u), _mm512_mul_ps(r4, v)),
                               _mm512_mul_ps(r5, w)),
                 t1));
      const __m512 dz = _mm512_sub_ps(
          z, _mm512_add_ps(
                 _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(r6, u), _mm512_mul_ps(r7, v)),
                               _mm512_mul_ps(r8, w)),
                 t2));
      const __m512 d2 =
          _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(dx, dx), _mm512_mul_ps(dy, dy)),
                        _mm512_mul_ps(dz, dz));
      tm = _mm512_add_ps(
          tm, _mm512_div_ps(one, _mm512_add_ps(one, _mm512_mul_ps(d2, invD0sq))));
      w0 += __builtin_popcount(_mm512_cmp_ps_mask(d2, c0, _CMP_LT_OQ));
      w1 += __builtin_popcount(_mm512_cmp_ps_mask(d2, c1, _CMP_LT_OQ));
      w2 += __builtin_popcount(_mm512_cmp_ps_mask(d2, c2, _CMP_LT_OQ));
      w3 += __builtin_popcount(_mm512_cmp_ps_mask(d2, c3, _CMP_LT_OQ));
      w4 += __builtin_popcount(_mm512_cmp_ps_mask(d2, c4, _CMP_LT_OQ));
      const __mmask16 s = _mm512_cmp_ps_mask(d2, selectSq, _CMP_LT_OQ);
      count += __builtin_popcount(s);
      key1 = _mm512_mask_add_epi32(key1, s, key1, _mm512_loadu_si512(i1 + l));
      key2 = _mm512_mask_add_epi32(key2, s, key2, _mm512_loadu_si512(i2 + l));
      sa0 = _mm512_mask_add_ps(sa0, s, sa0, x);
      sa1 = _mm512_mask_add_ps(sa1, s, sa1, y);
      sa2 = _mm512_mask_add_ps(sa2, s, sa2, z);
      sb0 = _mm512_mask_add_ps(sb0, s, sb0, u);
      sb1 = _mm512_mask_add_ps(sb1, s, sb1, v);
      sb2 = _mm512_mask_add_ps(sb2, s, sb2, w);
      s00 = _mm512_mask_add_ps(s00, s, s00, _mm512_mul_ps(u, x));
      s01 = _mm512_mask_add_ps(s01, s, s01, _mm512_mul_ps(u, y));
      s02 = _mm512_mask_add_ps(s02, s, s02, _mm512_mul_ps(u, z));
      s10 = _mm512_mask_add_ps(s10, s, s10, _mm512_mul_ps(v, x));
      s11 = _mm512_mask_add_ps(s11, s, s11, _mm512_mul_ps(v, y));
      s12 = _mm512_mask_add_ps(s12, s, s12, _mm512_mul_ps(v, z));
      s20 = _mm512_mask_add_ps(s20, s, s20, _mm512_mul_ps(w, x));
      s21 = _mm512_mask_add_ps(s21, s, s21, _mm512_mul_ps(w, y));
      s22 = _mm512_mask_add_ps(s22, s, s22, _mm512_mul_ps(w, z));
    }
    float lanes[kMaxLanes];
    _mm512_storeu_ps(lanes, tm);
    tmSum += lanesTreeSum(lanes);
    const __m512 m[15] = {sa0, sa1, sa2, sb0, sb1, sb2, s00, s01,
                          s02, s10, s11, s12, s20, s21, s22};
    for (int k = 0; k < 15; ++k) {
      _mm512_storeu_ps(lanes, m[k]);
      moments[k] += lanesTreeSum(lanes);
    }
  }
  out.tm = tmSum;
  out.within[0] = w0;
  out.within[1] = w1;
  out.within[2] = w2;
  out.within[3] = w3;
  out.within[4] = w4;
  out.count = count;
  out.key1 = lanesSum<16, std::uint32_t>(key1);
  out.key2 = lanesSum<16, std::uint32_t>(key2);
  for (int k = 0; k < 3; ++k) {
    out.sa[k] = moments[k];
    out.sb[k] = moments[3 + k];
  }
  for (int k = 0; k < 9; ++k) out.sba[k] = moments[6 + k];
}

[[gnu::target("avx512f,avx512dq,avx512vl,avx2,fma,popcnt")]] void pass16(
    const Layout& p, const double* r, const double* t, double invD0sq, double selectSq,
    PassSums& out) {
  if (selectSq > 0.0) {
    selectPass16(p, r, t, invD0sq, selectSq, out);
  } else {
    passLanes<16, false>(p, r, t, invD0sq, selectSq, out);
  }
}
[[gnu::target("avx2,fma")]] void pass8(const Layout& p, const double* r, const double* t,
                                       double invD0sq, double selectSq, PassSums& out) {
  if (selectSq > 0.0) {
    passLanes<8, true>(p, r, t, invD0sq, selectSq, out);
  } else {
    passLanes<8, false>(p, r, t, invD0sq, selectSq, out);
  }
}
#endif
void pass4(const Layout& p, const double* r, const double* t, double invD0sq,
           double selectSq, PassSums& out) {
  if (selectSq > 0.0) {
    passLanes<4, true>(p, r, t, invD0sq, selectSq, out);
  } else {
    passLanes<4, false>(p, r, t, invD0sq, selectSq, out);
  }
}

// The pass of the instruction set in use.
PassKernel passKernel() {
#ifdef TJ_SEARCH_WIDE
  return bySimd<PassKernel>(pass16, pass8, pass4);
#else
  return pass4;
#endif
}

// The motion that superposes the selected pairs whose sums are given.
Motion motionOfSums(double count, const double* sa, const double* sb, const double* sba) {
  double ca[3], cb[3], s[9];
  for (int k = 0; k < 3; ++k) {
    ca[k] = sa[k] / count;
    cb[k] = sb[k] / count;
  }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) s[3 * r + c] = sba[3 * r + c] - sb[r] * ca[c];
  return motionFromMoments(ca, cb, s);
}

// The motion that superposes the pairs first to last - 1.
Motion motionOfRange(const Layout& p, std::int32_t first, std::int32_t last) {
  const double* lo = &p.prefix[15 * static_cast<std::size_t>(first)];
  const double* hi = &p.prefix[15 * static_cast<std::size_t>(last)];
  double d[15];
  for (int f = 0; f < 15; ++f) d[f] = hi[f] - lo[f];
  return motionOfSums(static_cast<double>(last - first), d, d + 3, d + 6);
}

// Seed fragments [first, last): all pairs, then halves, quarters and so on
// down to kMinSeed pairs, each length at starting points half its length
// apart (or further, for at most kSeedStarts of them; every point when
// every is set), the last one ending at the last pair.
std::vector<std::array<std::int32_t, 2>> seedFragments(std::int32_t n, bool every) {
  std::vector<std::array<std::int32_t, 2>> seeds{{0, n}};
  for (std::int32_t len = n / 2;; len /= 2) {
    if (len < kMinSeed) {
      if (seeds.back()[1] - seeds.back()[0] == kMinSeed || n < 2 * kMinSeed) break;
      len = kMinSeed;
    }
    const std::int32_t step =
        every ? 1
              : std::max<std::int32_t>(
                    {1, len / 2, (n - len + kSeedStarts - 2) / (kSeedStarts - 1)});
    for (std::int32_t s = 0;; s += step) {
      const std::int32_t first = std::min(s, n - len);
      seeds.push_back({first, first + len});
      if (first == n - len) break;
    }
    if (len == kMinSeed) break;
  }
  return seeds;
}

// A set of selected pairs: its size and its two key sums.
using Fingerprint = std::array<std::uint32_t, 3>;

Fingerprint fingerprintOf(const PassSums& s) {
  return {static_cast<std::uint32_t>(s.count), s.key1, s.key2};
}

// The sets one run has reached: open addressing in a table of a power of
// two slots, each marked with the run that filled it, so that a new run
// starts empty without clearing the table.
class SeenSets {
 public:
  void clear() {
    ++run_;
    used_ = 0;
  }

  // Adds f; false when this run has seen it already.
  bool insert(const Fingerprint& f) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    if (!place(f)) return false;
    ++used_;
    return true;
  }

 private:
  struct Slot {
    Fingerprint f{};
    std::uint64_t run = 0;
  };

  bool place(const Fingerprint& f) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = (static_cast<std::size_t>(f[0]) * 0x9e3779b97f4a7c15ULL ^
                      (static_cast<std::size_t>(f[1]) << 32 | f[2])) *
                         0xff51afd7ed558ccdULL >>
                     20;
    for (;; ++at) {
      Slot& slot = slots_[at & mask];
      if (slot.run != run_) {
        slot = {f, run_};
        return true;
      }
      if (slot.f == f) return false;
    }
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(1024, 2 * old.size()), Slot{});
    for (const Slot& slot : old)
      if (slot.run == run_) place(slot.f);
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  std::uint64_t run_ = 1;
};

// The search's state: the layout, the pass in use and the best so far.
struct Search {
  const Layout& p;
  PassKernel pass;
  double invD0sq;
  SearchBest best;
  SeenSets seen;

  void keep(const PassSums& s, const Motion& m) {
    if (s.tm > best.tmSum) {
      best.tmSum = s.tm;
      best.tm = m;
    }
    for (int k = 0; k < kGdtCutoffCount; ++k) {
      const int w = s.within[k];
      if (w > best.within[k]) {
        best.within[k] = w;
        best.gdt[k] = m;
      }
    }
  }

  // Every start, each iterated on the pairs within cutoff; the measure a
  // start must keep improving is the TM-score's sum (gdtK < 0, the
  // TM-score's search) or the pairs within GDT cutoff gdtK.
  void run(double cutoff, const std::vector<Motion>& starts, int gdtK) {
    const double selectSq = cutoff * cutoff;
    seen.clear();
    for (const Motion& start : starts) {
      Motion m = start;
      double top = -1.0;
      int stale = 0;
      for (int step = 0; step < kMaxSteps; ++step) {
        PassSums s;
        pass(p, m.r, m.t, invD0sq, selectSq, s);
        keep(s, m);
        if (s.count < kMinSelected) break;
        const double measure = gdtK < 0 ? s.tm : s.within[gdtK];
        if (measure > top) {
          top = measure;
          stale = 0;
        } else if (++stale >= kStaleSteps) {
          break;
        }
        if (!seen.insert(fingerprintOf(s))) break;
        m = motionOfSums(s.count, s.sa, s.sb, s.sba);
      }
    }
  }
};

// The motion (r, t) between the centred sets as the motion of the sets
// themselves: x' = r (x - cb) + t + ca.
Motion uncentred(const Motion& m, const Layout& p) {
  Motion out = m;
  for (int i = 0; i < 3; ++i) {
    out.t[i] =
        m.t[i] + p.ca[i] -
        (m.r[3 * i] * p.cb[0] + m.r[3 * i + 1] * p.cb[1] + m.r[3 * i + 2] * p.cb[2]);
  }
  return out;
}

// The squared distances of the pairs after the motion m of the centred b,
// ascending.
std::vector<double> sortedDistancesSq(const Layout& p, const Motion& m) {
  std::vector<double> d2(static_cast<std::size_t>(p.n));
  for (std::int32_t l = 0; l < p.n; ++l) {
    double s = 0.0;
    for (int i = 0; i < 3; ++i) {
      const double d =
          p.col(i)[l] - (m.r[3 * i] * p.col(3)[l] + m.r[3 * i + 1] * p.col(4)[l] +
                         m.r[3 * i + 2] * p.col(5)[l] + m.t[i]);
      s += d * d;
    }
    d2[l] = s;
  }
  std::sort(d2.begin(), d2.end());
  return d2;
}

}  // namespace

double distanceSq(const double* a, const double* b, std::int32_t l, const Motion& m) {
  const double* x = a + 3 * l;
  const double* y = b + 3 * l;
  double d2 = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double d = x[i] - (m.r[3 * i] * y[0] + m.r[3 * i + 1] * y[1] +
                             m.r[3 * i + 2] * y[2] + m.t[i]);
    d2 += d * d;
  }
  return d2;
}

double tmSumOf(const double* a, const double* b, std::int32_t n, const Motion& m,
               double d0) {
  double sum = 0.0;
  const double inv = 1.0 / (d0 * d0);
  for (std::int32_t l = 0; l < n; ++l) sum += 1.0 / (1.0 + distanceSq(a, b, l, m) * inv);
  return sum;
}

int withinOf(const double* a, const double* b, std::int32_t n, const Motion& m,
             double cutoff) {
  int count = 0;
  for (std::int32_t l = 0; l < n; ++l) count += distanceSq(a, b, l, m) < cutoff * cutoff;
  return count;
}

std::array<std::uint32_t, 3> selectedSetFingerprint(const double* a, const double* b,
                                                    std::int32_t n, const Motion& m,
                                                    double cutoff) {
  if (n <= 0) return {};
  const Layout p = makeLayout(a, b, n);
  // The same motion of the centred b onto the centred a.
  Motion centred = m;
  for (int i = 0; i < 3; ++i) {
    centred.t[i] =
        m.t[i] - p.ca[i] +
        (m.r[3 * i] * p.cb[0] + m.r[3 * i + 1] * p.cb[1] + m.r[3 * i + 2] * p.cb[2]);
  }
  PassSums s;
  passKernel()(p, centred.r, centred.t, 1.0, cutoff * cutoff, s);
  return fingerprintOf(s);
}

SearchBest searchSuperposition(const double* a, const double* b, std::int32_t n,
                               const SearchGoals& goals) {
  if (n <= 0) return SearchBest{};
  const Layout p = makeLayout(a, b, n);
  Search search{p, passKernel(), 1.0 / (goals.d0 * goals.d0), SearchBest{}, {}};
  // Each seed's motion is scored once; each search then iterates from the
  // seeds that score best on its own measure. The GDT cutoffs are searched
  // from the widest down, each also from the best motions of the TM-score
  // and the wider cutoffs; then each cutoff's best set is grown.
  struct Candidate {
    PassSums sums;
    Motion motion;
  };
  std::vector<Candidate> candidates;
  const bool every = n <= kEverySeedUpTo;
  const bool everyTm = n <= kEveryTmSeedUpTo;
  for (const auto& f : seedFragments(n, everyTm)) {
    Candidate cand{PassSums{}, motionOfRange(p, f[0], f[1])};
    search.pass(p, cand.motion.r, cand.motion.t, search.invD0sq, 0.0, cand.sums);
    search.keep(cand.sums, cand.motion);
    candidates.push_back(cand);
  }
  // The motions of the count best seeds by the TM-score (cutoff -1) or by
  // the pairs within GDT cutoff k, ties to the higher TM-score.
  const auto best = [&](int k, int count) {
    const auto value = [&](const Candidate& c) {
      return k < 0 ? c.sums.tm : c.sums.within[k] + 1e-9 * c.sums.tm;
    };
    std::vector<const Candidate*> order;
    for (const Candidate& c : candidates) order.push_back(&c);
    std::stable_sort(
        order.begin(), order.end(),
        [&](const Candidate* x, const Candidate* y) { return value(*x) > value(*y); });
    if (!(k < 0 ? everyTm : every) && order.size() > static_cast<std::size_t>(count))
      order.resize(count);
    std::vector<Motion> motions;
    for (const Candidate* c : order) motions.push_back(c->motion);
    return motions;
  };
  if (goals.tm) search.run(std::clamp(goals.d0, 4.5, 8.0), best(-1, kTmStarts), -1);
  if (goals.gdt) {
    for (int k = kGdtCutoffCount - 1; k >= 0; --k) {
      std::vector<Motion> starts = best(k, kGdtStarts);
      starts.push_back(search.best.tm);
      for (int j = k + 1; j < kGdtCutoffCount; ++j) starts.push_back(search.best.gdt[j]);
      search.run(kGdtCutoffs[k], starts, k);
      search.run(kGdtWiderSelection * kGdtCutoffs[k], starts, k);
    }
    for (int k = kGdtCutoffCount - 1; k >= 0; --k) {
      const std::vector<double> d2 = sortedDistancesSq(p, search.best.gdt[k]);
      const int within = search.best.within[k];
      for (const int more : kGrowBy) {
        if (within + more > n) break;
        // Just beyond the distance of the last pair to take in.
        const double radius = std::sqrt(d2[within + more - 1]) * (1.0 + 1e-4);
        search.run(radius, {search.best.gdt[k]}, k);
      }
    }
  }
  // The sums reported are those of the motions as returned, point by point.
  SearchBest out;
  out.tm = uncentred(search.best.tm, p);
  out.tmSum = tmSumOf(a, b, n, out.tm, goals.d0);
  for (int k = 0; k < kGdtCutoffCount; ++k) {
    out.gdt[k] = uncentred(search.best.gdt[k], p);
    out.within[k] = withinOf(a, b, n, out.gdt[k], kGdtCutoffs[k]);
  }
  return out;
}

}  // namespace tj
