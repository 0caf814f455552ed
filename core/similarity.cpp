// Determinant similarity score: det(B^T A) of the centred sets, normalised by
// sqrt(det(A^T A) det(B^T B)).
#include "similarity.h"

#include <cmath>  // for sqrt
#include <limits>

#include "moments.h"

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

namespace {

// Rounding lets an exact +-1 come out a few units in the last place beyond.
constexpr double kRoundingMargin = 1e-9;

}  // namespace

// det(B^T A)^2 <= det(A^T A) det(B^T B), so beyond [-1, 1] the score is
// rounding: within the margin it is the +-1 of two images of one shape;
// further out (or infinite) it is noise of a flat or collinear set, whose
// determinants are zero but for rounding, and there is no score at all.
double score_in_range(double score) {
  if (score >= -1.0 && score <= 1.0) return score;
  if (std::fabs(score) <= 1.0 + kRoundingMargin) return std::copysign(1.0, score);
  return std::numeric_limits<double>::quiet_NaN();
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
