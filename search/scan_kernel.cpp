// Window scan. Per block of windows the protein's points are shifted to the
// block's first point and laid out one array per coordinate. Then one pass
// over groups of windows side by side in vector registers, over the
// query's points, gathers for each window the nine cross terms with the
// centred query and the window's own sums of coordinates and their
// products, and finishes the score in the registers: no intermediate arrays
// are written. Because the query is centred, the window's own centroid
// drops out of the cross term.
//
// The group is 8 windows wide with AVX-512, 4 with AVX2 and 2 otherwise,
// as the instruction set in use allows. Each window's arithmetic is the
// same sequence of operations at every width, with no multiply and add
// fused, so the widths agree to the last bit.
#include "scan_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>  // for memcpy

#include "cpu.h"
#include "similarity.h"

namespace tj {

namespace {

constexpr int kMaxLanes = 8;  // the widest group of windows

// Workspace: the block's points, one array per coordinate, padded so that
// the widest group reads whole vectors past the last window.
std::size_t span(int m) {
  return static_cast<std::size_t>(kScanBlock + m + kMaxLanes);
}

// W doubles as one vector (a GCC/Clang vector type): arithmetic on it is
// element-wise, and a scalar operand is broadcast. Vectors are passed by
// reference and copied with memcpy, never returned: a vector return value
// would depend on the instruction set of the caller.
template <int W>
struct Lanes {
  typedef double V __attribute__((vector_size(W * sizeof(double))));
};

// Scores a block of windows with groups of W windows. With fused, the
// cross terms and the window's own sums are gathered in one loop over the
// query's points (18 accumulators: for 32 vector registers); else in two
// loops, each with 9 (for 16 registers). Both give the same result.
template <int W, bool fused>
[[gnu::always_inline]] inline void scoreBlock(const double* origin, std::int32_t count,
                                              int m, const std::vector<double>* q,
                                              double queryDet, std::size_t stride,
                                              double* work, double* scores) {
  typedef typename Lanes<W>::V V;
  const std::size_t len =
      static_cast<std::size_t>(count) + static_cast<std::size_t>(m) - 1;
  double* x = work;
  double* y = work + stride;
  double* z = work + 2 * stride;
  for (std::size_t t = 0; t < len; ++t) {
    x[t] = origin[3 * t] - origin[0];
    y[t] = origin[3 * t + 1] - origin[1];
    z[t] = origin[3 * t + 2] - origin[2];
  }
  const double* q0 = q[0].data();
  const double* q1 = q[1].data();
  const double* q2 = q[2].data();
  const double inv = 1.0 / static_cast<double>(m);
  for (std::int32_t b0 = 0; b0 < count; b0 += W) {
    // Cross terms c[3j+k] = sum over l of P_j[b + l] * q_k[l]: window b's
    // row j (protein coordinate), column k (query coordinate); and the
    // window's sums of x, y, z, xx, xy, xz, yy, yz, zz.
    V c0{}, c1{}, c2{}, c3{}, c4{}, c5{}, c6{}, c7{}, c8{};
    V sx{}, sy{}, sz{}, sxx{}, sxy{}, sxz{}, syy{}, syz{}, szz{};
    const auto cross = [&](const V& px, const V& py, const V& pz, int l) {
      const double a0 = q0[l], a1 = q1[l], a2 = q2[l];
      c0 += px * a0, c1 += px * a1, c2 += px * a2;
      c3 += py * a0, c4 += py * a1, c5 += py * a2;
      c6 += pz * a0, c7 += pz * a1, c8 += pz * a2;
    };
    const auto own = [&](const V& px, const V& py, const V& pz) {
      sx += px, sy += py, sz += pz;
      sxx += px * px, sxy += px * py, sxz += px * pz;
      syy += py * py, syz += py * pz, szz += pz * pz;
    };
    // Point l of the W windows of the group: x, y and z of each.
    const auto load = [&](int l, V& px, V& py, V& pz) {
      std::memcpy(&px, x + b0 + l, sizeof px);
      std::memcpy(&py, y + b0 + l, sizeof py);
      std::memcpy(&pz, z + b0 + l, sizeof pz);
    };
    V px, py, pz;
    if constexpr (fused) {
      for (int l = 0; l < m; ++l) {
        load(l, px, py, pz);
        cross(px, py, pz, l);
        own(px, py, pz);
      }
    } else {
      for (int l = 0; l < m; ++l) {
        load(l, px, py, pz);
        cross(px, py, pz, l);
      }
      for (int l = 0; l < m; ++l) {
        load(l, px, py, pz);
        own(px, py, pz);
      }
    }
    const V cxx = sxx - sx * sx * inv, cxy = sxy - sx * sy * inv;
    const V cxz = sxz - sx * sz * inv, cyy = syy - sy * sy * inv;
    const V cyz = syz - sy * sz * inv, czz = szz - sz * sz * inv;
    const V windowDet = cxx * (cyy * czz - cyz * cyz) - cxy * (cxy * czz - cyz * cxz) +
                        cxz * (cxy * cyz - cyy * cxz);
    // det3x3's grouping, expanded along the first column.
    const V crossDet =
        c0 * (c4 * c8 - c7 * c5) + c3 * (c7 * c2 - c8 * c1) + c6 * (c1 * c5 - c2 * c4);
    // As globdet: s_ab / sqrt(s_bb * s_aa), the window being the second set.
    V product = windowDet * queryDet;
    double raw[W], root[W];
    std::memcpy(raw, &product, sizeof raw);
    for (int i = 0; i < W; ++i) root[i] = std::sqrt(raw[i]);
    V score;
    std::memcpy(&score, root, sizeof score);
    score = crossDet / score;
    std::memcpy(raw, &score, sizeof raw);
    const int n = std::min<std::int32_t>(W, count - b0);
    for (int i = 0; i < n; ++i) scores[b0 + i] = score_in_range(raw[i]);
  }
}

#if defined(__x86_64__)
#define TJ_SCAN_WIDE 1
[[gnu::target("avx512f,avx512dq,avx512vl,avx2,fma")]] void scoreBlock8(
    const double* origin, std::int32_t count, int m, const std::vector<double>* q,
    double queryDet, std::size_t stride, double* work, double* scores) {
  scoreBlock<8, true>(origin, count, m, q, queryDet, stride, work, scores);
}
[[gnu::target("avx2,fma")]] void scoreBlock4(const double* origin, std::int32_t count,
                                             int m, const std::vector<double>* q,
                                             double queryDet, std::size_t stride,
                                             double* work, double* scores) {
  scoreBlock<4, false>(origin, count, m, q, queryDet, stride, work, scores);
}
#endif
void scoreBlock2(const double* origin, std::int32_t count, int m,
                 const std::vector<double>* q, double queryDet, std::size_t stride,
                 double* work, double* scores) {
  scoreBlock<2, false>(origin, count, m, q, queryDet, stride, work, scores);
}

using BlockKernel = void (*)(const double*, std::int32_t, int, const std::vector<double>*,
                             double, std::size_t, double*, double*);

BlockKernel kernelOf(int lanes) {
#ifdef TJ_SCAN_WIDE
  if (lanes == 8) return scoreBlock8;
  if (lanes == 4) return scoreBlock4;
#endif
  (void)lanes;
  return scoreBlock2;
}

}  // namespace

std::vector<int> scanKernelWidths() {
  std::vector<int> widths{2};
#ifdef TJ_SCAN_WIDE
  for (const Simd s : availableSimd()) {
    if (s == Simd::kAvx2) widths.push_back(4);
    if (s == Simd::kAvx512) widths.push_back(8);
  }
#endif
  return widths;
}

namespace {

// The group of the instruction set in use.
int widthInUse() {
#ifdef TJ_SCAN_WIDE
  return bySimd(8, 4, 2);
#else
  return 2;
#endif
}

}  // namespace

ScanQuery makeScanQuery(const double* xyz, int m, int width) {
  ScanQuery query;
  query.m = m;
  const std::vector<int> widths = scanKernelWidths();
  query.width = width == 0 ? widthInUse()
                : std::find(widths.begin(), widths.end(), width) != widths.end() ? width
                                                                                 : 2;
  double c[3] = {0, 0, 0};
  for (int l = 0; l < m; ++l)
    for (int k = 0; k < 3; ++k) c[k] += xyz[3 * l + k];
  for (int k = 0; k < 3; ++k) {
    c[k] /= m;
    query.q[k].resize(static_cast<std::size_t>(m));
    for (int l = 0; l < m; ++l) query.q[k][l] = xyz[3 * l + k] - c[k];
  }
  double s[9] = {};
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k)
      for (int l = 0; l < m; ++l) s[3 * j + k] += query.q[j][l] * query.q[k][l];
  query.det = det3x3(s);
  query.work.assign(3 * span(m), 0.0);
  return query;
}

void scoreWindows(ScanQuery& query, const double* p, std::int32_t first,
                  std::int32_t count, double* scores) {
  kernelOf(query.width)(p + 3 * static_cast<std::size_t>(first), count, query.m, query.q,
                        query.det, span(query.m), query.work.data(), scores);
}

}  // namespace tj
