// Window scan. Per block of windows the protein's points are shifted to the
// block's first point and laid out one array per coordinate; the window
// sums of coordinates and their products come from prefix sums within the
// block (short, so without cancellation trouble), and the cross term of the
// query against each window is a correlation of the centred query with the
// coordinate arrays, computed window-parallel in loops the compiler
// vectorises. Because the query is centred, the window's own centroid drops
// out of the cross term.
#include "scan_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>  // for memcpy

#include "similarity.h"

namespace tj {

namespace {

constexpr int kLanes = 4;  // windows computed side by side in the cross term

// Four doubles as one vector (a GCC/Clang vector type): arithmetic on it is
// element-wise, and a scalar operand is broadcast.
typedef double Lanes __attribute__((vector_size(kLanes * sizeof(double))));

// Passed by reference, not returned: a vector return value would depend on
// whether the caller was compiled with AVX.
[[gnu::always_inline]] inline void loadLanes(Lanes& v, const double* p) {
  std::memcpy(&v, p, sizeof v);
}
constexpr std::size_t kCrossStride = kScanBlock + kLanes;

// Workspace layout, in units of doubles: 3 coordinate arrays, 9 prefix
// arrays and 9 window-sum arrays of one span each, then 9 cross-term arrays
// of kCrossStride. A span covers a block's points padded to whole lanes.
std::size_t span(int m) {
  return static_cast<std::size_t>(kScanBlock + m + kLanes);
}

}  // namespace

ScanQuery makeScanQuery(const double* xyz, int m) {
  ScanQuery query;
  query.m = m;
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
  query.work.assign(21 * span(m) + 9 * kCrossStride, 0.0);
  return query;
}

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define TJ_SCAN_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define TJ_SCAN_CLONES
#endif

// The scan kernel, compiled twice (x86-64-v3: AVX2 with FMA; and the baseline)
// and chosen at run time. Every loop runs over windows with plain
// arithmetic, so that each vectorises.
TJ_SCAN_CLONES
static void scoreBlock(const double* origin, std::int32_t count, int m,
                       const std::vector<double>* q, double queryDet, std::size_t stride,
                       double* work, double* scores) {
  const std::size_t len =
      static_cast<std::size_t>(count) + static_cast<std::size_t>(m) - 1;
  double* x = work;
  double* y = work + stride;
  double* z = work + 2 * stride;
  double* pre = work + 3 * stride;     // 9 prefix arrays of len + 1
  double* sums = work + 12 * stride;   // 9 window-sum arrays
  double* cross = work + 21 * stride;  // 9 cross-term arrays
  for (std::size_t t = 0; t < len; ++t) {
    x[t] = origin[3 * t] - origin[0];
    y[t] = origin[3 * t + 1] - origin[1];
    z[t] = origin[3 * t + 2] - origin[2];
  }
  // Prefix sums of x, y, z, xx, xy, xz, yy, yz, zz.
  double run[9] = {};
  for (int a = 0; a < 9; ++a) pre[a * stride] = 0.0;
  for (std::size_t t = 0; t < len; ++t) {
    const double v[9] = {x[t],        y[t],        z[t],        x[t] * x[t], x[t] * y[t],
                         x[t] * z[t], y[t] * y[t], y[t] * z[t], z[t] * z[t]};
    for (int a = 0; a < 9; ++a) {
      run[a] += v[a];
      pre[a * stride + t + 1] = run[a];
    }
  }
  for (int a = 0; a < 9; ++a) {
    const double* p = pre + a * stride;
    double* s = sums + a * stride;
    for (std::int32_t b = 0; b < count; ++b) s[b] = p[b + m] - p[b];
  }
  // Cross terms C[j][k][b] = sum over l of q_k[l] * P_j[b + l]: window b's
  // row j (protein coordinate), column k (query coordinate). Nine sums per
  // window, held in registers over the query's points, windows in parallel.
  const double* q0 = q[0].data();
  const double* q1 = q[1].data();
  const double* q2 = q[2].data();
  // Four windows side by side in one vector of each of the nine sums, over
  // the query's points: 9 accumulators, 3 coordinate loads and a broadcast
  // fit the 16 vector registers. The arrays are padded to whole groups of
  // four; padded windows are computed and not used.
  for (std::int32_t b0 = 0; b0 < count; b0 += kLanes) {
    Lanes c0{}, c1{}, c2{}, c3{}, c4{}, c5{}, c6{}, c7{}, c8{};
    for (int l = 0; l < m; ++l) {
      Lanes px, py, pz;
      loadLanes(px, x + b0 + l);
      loadLanes(py, y + b0 + l);
      loadLanes(pz, z + b0 + l);
      const double a0 = q0[l], a1 = q1[l], a2 = q2[l];
      c0 += px * a0, c1 += px * a1, c2 += px * a2;
      c3 += py * a0, c4 += py * a1, c5 += py * a2;
      c6 += pz * a0, c7 += pz * a1, c8 += pz * a2;
    }
    const Lanes* all[9] = {&c0, &c1, &c2, &c3, &c4, &c5, &c6, &c7, &c8};
    for (int a = 0; a < 9; ++a)
      std::memcpy(cross + a * kCrossStride + b0, all[a], sizeof(Lanes));
  }
  const double* sx = sums;
  const double* sy = sums + stride;
  const double* sz = sums + 2 * stride;
  const double* sxx = sums + 3 * stride;
  const double* sxy = sums + 4 * stride;
  const double* sxz = sums + 5 * stride;
  const double* syy = sums + 6 * stride;
  const double* syz = sums + 7 * stride;
  const double* szz = sums + 8 * stride;
  const double* c = cross;
  const double inv = 1.0 / static_cast<double>(m);
  for (std::int32_t b = 0; b < count; ++b) {
    const double cxx = sxx[b] - sx[b] * sx[b] * inv, cxy = sxy[b] - sx[b] * sy[b] * inv;
    const double cxz = sxz[b] - sx[b] * sz[b] * inv, cyy = syy[b] - sy[b] * sy[b] * inv;
    const double cyz = syz[b] - sy[b] * sz[b] * inv, czz = szz[b] - sz[b] * sz[b] * inv;
    const double windowDet = cxx * (cyy * czz - cyz * cyz) -
                             cxy * (cxy * czz - cyz * cxz) +
                             cxz * (cxy * cyz - cyy * cxz);
    const double m0 = c[b], m1 = c[kCrossStride + b], m2 = c[2 * kCrossStride + b];
    const double m3 = c[3 * kCrossStride + b], m4 = c[4 * kCrossStride + b];
    const double m5 = c[5 * kCrossStride + b], m6 = c[6 * kCrossStride + b];
    const double m7 = c[7 * kCrossStride + b], m8 = c[8 * kCrossStride + b];
    // det3x3's grouping, expanded along the first column.
    const double crossDet =
        m0 * (m4 * m8 - m7 * m5) + m3 * (m7 * m2 - m8 * m1) + m6 * (m1 * m5 - m2 * m4);
    // As globdet: s_ab / sqrt(s_bb * s_aa), the window being the second set.
    scores[b] = crossDet / std::sqrt(windowDet * queryDet);
  }
}

void scoreWindows(ScanQuery& query, const double* p, std::int32_t first,
                  std::int32_t count, double* scores) {
  scoreBlock(p + 3 * static_cast<std::size_t>(first), count, query.m, query.q, query.det,
             span(query.m), query.work.data(), scores);
  for (std::int32_t b = 0; b < count; ++b) scores[b] = score_in_range(scores[b]);
}

}  // namespace tj
