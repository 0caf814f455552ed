// First and second moments of a pair of aligned point sets, gathered in one
// pass: centroids, both auto-covariances and the cross-covariance.
#ifndef TJ_CORE_MOMENTS_H
#define TJ_CORE_MOMENTS_H

#include <cstdint>

namespace tj {

/// Centred second moments of sets a and b (n points each), row-major 3x3.
struct PairMoments {
  std::int32_t n = 0;
  double ca[3] = {};   // centroid of a
  double cb[3] = {};   // centroid of b
  double saa[9] = {};  // sum of (a - ca)(a - ca)^T
  double sbb[9] = {};  // sum of (b - cb)(b - cb)^T
  double sba[9] = {};  // sum of (b - cb)(a - ca)^T: rows follow b, columns a
};

/// All moments in one pass; every entry is 0 when n <= 0 (centroids NaN).
PairMoments pair_moments(const double* a, const double* b, std::int32_t n);

/// What superposition needs: centroids, the cross-covariance and the summed
/// squared norms of both centred sets.
struct CrossMoments {
  std::int32_t n = 0;
  double ca[3] = {};
  double cb[3] = {};
  double sba[9] = {};  // rows follow b, columns a, as in PairMoments
  double e0 = 0.0;     // sum of |a - ca|^2 + |b - cb|^2
};

/// CrossMoments in one pass, with fewer sums than pair_moments.
CrossMoments cross_moments(const double* a, const double* b, std::int32_t n);

}  // namespace tj

#endif
