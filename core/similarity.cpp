// Determinant similarity score: det(B^T A) of the centred sets, normalised by
// sqrt(det(A^T A) det(B^T B)).
#include "similarity.h"

#include <cmath>  // for sqrt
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

}  // namespace tj
