// Window scan. Per block of windows the protein's points are shifted to the
// block's first point and laid out one array per coordinate; the window
// sums of coordinates and their products come from prefix sums within the
// block (short, so without cancellation trouble), and the cross term of the
// query against each window is a correlation of the centred query with the
// coordinate arrays, computed window-parallel in loops the compiler
// vectorises. Because the query is centred, the window's own centroid drops
// out of the cross term.
#include "scan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "similarity.h"

namespace {

// Workspace layout, in units of doubles: 3 coordinate arrays and 9 prefix
// arrays of kScanBlock + m points, then 9 cross-term arrays of kScanBlock.
std::size_t span(int m) {
  return static_cast<std::size_t>(kScanBlock + m);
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
  query.work.assign(12 * span(m) + 9 * kScanBlock, 0.0);
  return query;
}

// Cross terms C[j][k][b] = sum over l of q_k[l] * P_j[b + l]: window b's
// row j (protein coordinate), column k (query coordinate).
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
__attribute__((target_clones("arch=haswell", "default")))
#endif
static void
crossTerms(const double* const* coords, const std::vector<double>* q, int m,
           std::int32_t count, double* cross) {
  for (int j = 0; j < 3; ++j) {
    const double* pj = coords[j];
    for (int k = 0; k < 3; ++k) {
      double* out = cross + (3 * j + k) * kScanBlock;
      const double* qk = q[k].data();
      for (std::int32_t b = 0; b < count; ++b) out[b] = 0.0;
      for (int l = 0; l < m; ++l) {
        const double w = qk[l];
        const double* from = pj + l;
        for (std::int32_t b = 0; b < count; ++b) out[b] += w * from[b];
      }
    }
  }
}

void scoreWindows(ScanQuery& query, const double* p, std::int32_t first,
                  std::int32_t count, double* scores) {
  const int m = query.m;
  const std::size_t len =
      static_cast<std::size_t>(count) + static_cast<std::size_t>(m) - 1;
  const std::size_t stride = span(m);
  double* base = query.work.data();
  double* coords[3] = {base, base + stride, base + 2 * stride};
  double* pre = base + 3 * stride;  // 9 prefix arrays of len + 1
  double* cross = base + 12 * stride;
  const double* origin = p + 3 * static_cast<std::size_t>(first);
  for (std::size_t t = 0; t < len; ++t) {
    for (int k = 0; k < 3; ++k) coords[k][t] = origin[3 * t + k] - origin[k];
  }
  // Prefix sums of x, y, z, xx, xy, xz, yy, yz, zz.
  double run[9] = {};
  for (int a = 0; a < 9; ++a) pre[a * stride] = 0.0;
  for (std::size_t t = 0; t < len; ++t) {
    const double x = coords[0][t], y = coords[1][t], z = coords[2][t];
    const double v[9] = {x, y, z, x * x, x * y, x * z, y * y, y * z, z * z};
    for (int a = 0; a < 9; ++a) {
      run[a] += v[a];
      pre[a * stride + t + 1] = run[a];
    }
  }
  crossTerms(coords, query.q, m, count, cross);
  const double dm = static_cast<double>(m);
  for (std::int32_t b = 0; b < count; ++b) {
    double s[9];
    for (int a = 0; a < 9; ++a) s[a] = pre[a * stride + b + m] - pre[a * stride + b];
    const double sxx = s[3] - s[0] * s[0] / dm, sxy = s[4] - s[0] * s[1] / dm;
    const double sxz = s[5] - s[0] * s[2] / dm, syy = s[6] - s[1] * s[1] / dm;
    const double syz = s[7] - s[1] * s[2] / dm, szz = s[8] - s[2] * s[2] / dm;
    const double window[9] = {sxx, sxy, sxz, sxy, syy, syz, sxz, syz, szz};
    double c[9];
    for (int a = 0; a < 9; ++a) c[a] = cross[a * kScanBlock + b];
    // As globdet: s_ab / sqrt(s_bb * s_aa), the window being the second set.
    scores[b] = score_in_range(det3x3(c) / std::sqrt(det3x3(window) * query.det));
  }
}

double printedScore(double score) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%lf", score);
  return std::strtod(buf, nullptr);
}

bool hitBefore(const Hit& a, const Hit& b, const std::vector<std::string>& names) {
  if (a.rank != b.rank) return a.rank > b.rank;
  if (a.protein != b.protein) {
    const int order = names[a.protein].compare(names[b.protein]);
    if (order != 0) return order < 0;
    return a.protein < b.protein;
  }
  return a.start < b.start;
}

bool keepsHit(const TopHits& top, const Hit& hit, const std::vector<std::string>& names) {
  if (top.capacity == 0) return false;
  return top.heap.size() < top.capacity || hitBefore(hit, top.heap.front(), names);
}

void offerHit(TopHits& top, Hit hit, const std::vector<std::string>& names) {
  if (!keepsHit(top, hit, names)) return;
  // A heap whose front is the worst kept hit.
  const auto better = [&](const Hit& x, const Hit& y) { return hitBefore(x, y, names); };
  if (top.heap.size() == top.capacity) {
    std::pop_heap(top.heap.begin(), top.heap.end(), better);
    top.heap.pop_back();
  }
  top.heap.push_back(std::move(hit));
  std::push_heap(top.heap.begin(), top.heap.end(), better);
}

std::vector<Hit> sortedHits(TopHits top, const std::vector<std::string>& names) {
  std::sort(top.heap.begin(), top.heap.end(),
            [&](const Hit& x, const Hit& y) { return hitBefore(x, y, names); });
  return top.heap;
}
