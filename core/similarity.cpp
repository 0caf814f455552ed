// Determinant similarity score: det(B^T A) of the centred sets, normalised by
// sqrt(det(A^T A) det(B^T B)).
#include "similarity.h"

#include <algorithm>  // for clamp
#include <cmath>      // for sqrt, acos, cos
#include <limits>

#include "moments.h"

namespace tj {

double det3x3(const double* m) {
  return m[0] * (m[4] * m[8] - m[7] * m[5]) + m[3] * (m[7] * m[2] - m[8] * m[1]) +
         m[6] * (m[1] * m[5] - m[2] * m[4]);
}

double TJ(const double* a, const double* b, std::int32_t n) {
  if (n <= 0) return 0.0;
  return det3x3(pair_moments(a, b, n).sba);
}

double mirror(const double* a, const double* b, std::int32_t n) {
  return TJ(a, b, n);
}

// Both normalisations take the three determinants from one pass over the
// points; they differ only in how the two square roots are taken.
double NTJ(const double* a, const double* b, std::int32_t n) {
  const PairMoments m = pair_moments(a, b, n);
  const double sab = det3x3(m.sba);
  const double saa = det3x3(m.saa);
  const double sbb = det3x3(m.sbb);
  return score_in_range(sab / (std::sqrt(saa) * std::sqrt(sbb)));
}

double globdet(const double* a, const double* b, std::int32_t n) {
  const PairMoments m = pair_moments(a, b, n);
  const double sab = det3x3(m.sba);
  const double saa = det3x3(m.saa);
  const double sbb = det3x3(m.sbb);
  return score_in_range(sab / std::sqrt(sbb * saa));
}

double smallest_eigen_share(const double* c) {
  // Eigenvalues of a symmetric 3x3 matrix in closed form (the trigonometric
  // solution of its characteristic cubic).
  const double q = (c[0] + c[4] + c[8]) / 3.0;
  const double off = c[1] * c[1] + c[2] * c[2] + c[5] * c[5];
  const double spread = (c[0] - q) * (c[0] - q) + (c[4] - q) * (c[4] - q) +
                        (c[8] - q) * (c[8] - q) + 2.0 * off;
  if (!(q > 0.0)) return 0.0;     // no extent at all (or not a number)
  if (spread <= 0.0) return 1.0;  // three equal eigenvalues: a round set
  const double p = std::sqrt(spread / 6.0);
  double b[9];
  for (int i = 0; i < 9; ++i) b[i] = c[i] / p;
  b[0] -= q / p, b[4] -= q / p, b[8] -= q / p;
  const double r = std::clamp(det3x3(b) / 2.0, -1.0, 1.0);
  const double phi = std::acos(r) / 3.0;
  const double largest = q + 2.0 * p * std::cos(phi);
  const double smallest = q + 2.0 * p * std::cos(phi + 2.0 * std::acos(-1.0) / 3.0);
  return std::max(0.0, smallest / largest);
}

bool flat_covariance(const double* c) {
  return smallest_eigen_share(c) <= kFlatRatio;
}

bool degenerate_set(const double* xyz, std::int32_t n) {
  if (n < 4) return true;
  double centre[3] = {0, 0, 0};
  for (std::int32_t l = 0; l < n; ++l)
    for (int k = 0; k < 3; ++k) centre[k] += xyz[3 * l + k];
  for (double& v : centre) v /= static_cast<double>(n);
  // The six distinct sums of the symmetric matrix; each product is the one
  // its mirror would give, so the matrix is the full nine-sum one bit for bit.
  double xx = 0, xy = 0, xz = 0, yy = 0, yz = 0, zz = 0;
  for (std::int32_t l = 0; l < n; ++l) {
    const double x = xyz[3 * l] - centre[0], y = xyz[3 * l + 1] - centre[1],
                 z = xyz[3 * l + 2] - centre[2];
    xx += x * x, xy += x * y, xz += x * z;
    yy += y * y, yz += y * z, zz += z * z;
  }
  const double c[9] = {xx, xy, xz, xy, yy, yz, xz, yz, zz};
  return flat_covariance(c);
}

double shape_score(double score, const double* a, const double* b, std::int32_t n) {
  if (degenerate_set(a, n) || degenerate_set(b, n))
    return std::numeric_limits<double>::quiet_NaN();
  return score;
}

}  // namespace tj
