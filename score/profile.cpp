// Sliding-window determinant scores. Each window's first and second moments
// come from running sums, one point added and one removed per step, so the
// whole profile costs O(n). Every kRefresh windows the sums restart from
// scratch about the window's first point: that keeps them at the scale of a
// window rather than of the whole chain, and stops rounding from building up.
#include "profile.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "similarity.h"

namespace tj {

namespace {

constexpr std::int32_t kRefresh = 256;

// Raw sums over a window of points (already shifted).
struct Sums {
  double sa[3] = {}, sb[3] = {};
  double aa[9] = {}, bb[9] = {}, ba[9] = {};
};

void add(Sums& s, const double* pa, const double* qb, const double* origin, double sign) {
  const double p[3] = {pa[0] - origin[0], pa[1] - origin[1], pa[2] - origin[2]};
  const double q[3] = {qb[0] - origin[3], qb[1] - origin[4], qb[2] - origin[5]};
  for (int i = 0; i < 3; ++i) {
    s.sa[i] += sign * p[i];
    s.sb[i] += sign * q[i];
    for (int j = 0; j < 3; ++j) {
      s.aa[3 * i + j] += sign * p[i] * p[j];
      s.bb[3 * i + j] += sign * q[i] * q[j];
      s.ba[3 * i + j] += sign * q[i] * p[j];
    }
  }
}

// Below this share of their largest eigenvalue, the smallest eigenvalues
// of a window's running-sum covariances are within their rounding of flat,
// and the window's points themselves are looked at.
constexpr double kFlatCandidate = 1e-6;

double score_of(const Sums& s, int w, const double* a, const double* b) {
  double caa[9], cbb[9], cba[9];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      caa[3 * i + j] = s.aa[3 * i + j] - s.sa[i] * s.sa[j] / w;
      cbb[3 * i + j] = s.bb[3 * i + j] - s.sb[i] * s.sb[j] / w;
      cba[3 * i + j] = s.ba[3 * i + j] - s.sb[i] * s.sa[j] / w;
    }
  }
  // A flat or collinear window has no score.
  if ((smallest_eigen_share(caa) < kFlatCandidate && degenerate_set(a, w)) ||
      (smallest_eigen_share(cbb) < kFlatCandidate && degenerate_set(b, w))) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  // The score tool's normalisation, as NTJ computes it for a whole set.
  return score_in_range(det3x3(cba) / (std::sqrt(det3x3(caa)) * std::sqrt(det3x3(cbb))));
}

}  // namespace

std::vector<double> window_scores(const double* a, const double* b, std::int32_t n,
                                  int w) {
  std::vector<double> scores;
  if (w < 1 || n < w) return scores;
  scores.reserve(static_cast<std::size_t>(n - w + 1));
  Sums s;
  double origin[6];  // the shift of a's points, then of b's
  for (std::int32_t start = 0; start + w <= n; ++start) {
    if (start % kRefresh == 0) {
      s = Sums{};
      for (int k = 0; k < 3; ++k)
        origin[k] = a[3 * start + k], origin[3 + k] = b[3 * start + k];
      for (std::int32_t l = start; l < start + w; ++l)
        add(s, &a[3 * l], &b[3 * l], origin, 1.0);
    } else {
      add(s, &a[3 * (start - 1)], &b[3 * (start - 1)], origin, -1.0);
      add(s, &a[3 * (start + w - 1)], &b[3 * (start + w - 1)], origin, 1.0);
    }
    scores.push_back(score_of(s, w, &a[3 * start], &b[3 * start]));
  }
  return scores;
}

std::vector<bool> chainWindows(const std::vector<ResiduePair>& pairs, int w) {
  std::vector<bool> windows;
  if (w < 1 || pairs.size() < static_cast<std::size_t>(w)) return windows;
  const std::size_t count = pairs.size() - static_cast<std::size_t>(w) + 1;
  windows.reserve(count);
  // run: how many pairs up to and including pair i follow each other.
  std::size_t run = 0;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const bool follows = i > 0 && pairs[i].first == pairs[i - 1].first + 1 &&
                         pairs[i].second == pairs[i - 1].second + 1 &&
                         pairs[i].chains == pairs[i - 1].chains;
    run = follows ? run + 1 : 1;
    if (i + 1 >= static_cast<std::size_t>(w))
      windows.push_back(run >= static_cast<std::size_t>(w));
  }
  return windows;
}

}  // namespace tj
