// Determinant similarity of two aligned point sets: the determinant of the
// 3x3 cross-covariance of the centred sets, normalised by their own
// covariance determinants. Invariant under rotation and translation; its sign
// tells whether the two sets have the same handedness.
#ifndef TJ_CORE_SIMILARITY_H
#define TJ_CORE_SIMILARITY_H

#include <cmath>
#include <cstdint>
#include <limits>

namespace tj {

/// Determinant of a row-major 3x3 matrix, expanded along the first column.
double det3x3(const double* m);

/// Raw score det(B^T A) of the centred sets; 0.0 when n <= 0.
double TJ(const double* a, const double* b, std::int32_t n);

/// The raw score under the name the fragment tool uses; same function as TJ.
double mirror(const double* a, const double* b, std::int32_t n);

/// Normalised score in [-1, 1] as the score tool computes it; not-a-number
/// (or a value without meaning) when either set is collinear or flat.
double NTJ(const double* a, const double* b, std::int32_t n);

/// Normalised score in [-1, 1] as the fragment tool computes it; agrees with
/// NTJ up to the last bits, and is not-a-number where NTJ is.
double globdet(const double* a, const double* b, std::int32_t n);

/// A normalised score as reported: within [-1, 1]; a value beyond it by
/// rounding only is +-1, further beyond (a flat or collinear set) not-a-number.
/// det(B^T A)^2 <= det(A^T A) det(B^T B), so beyond [-1, 1] the score is
/// rounding: within 1e-9 it is the +-1 of two images of one shape; further
/// out (or infinite) it is noise of a set whose determinants are zero but for
/// rounding, and there is no score at all. Inline: the scan calls it for
/// every window.
inline double score_in_range(double score) {
  constexpr double kRoundingMargin = 1e-9;
  if (score >= -1.0 && score <= 1.0) return score;
  if (std::fabs(score) <= 1.0 + kRoundingMargin) return std::copysign(1.0, score);
  return std::numeric_limits<double>::quiet_NaN();
}

/// A set whose smallest covariance eigenvalue is at most this share of its
/// largest is flat or collinear but for rounding: its determinants, and so
/// its score, are noise. A real strand or turn is far above it.
constexpr double kFlatRatio = 1e-10;

/// The smallest eigenvalue of the symmetric 3x3 covariance c (row-major) as
/// a share of its largest; 0 when c is zero or not a number.
double smallest_eigen_share(const double* c);

/// True when the covariance c is flat or collinear: its smallest eigenvalue
/// is at most kFlatRatio of its largest, or it is zero. Scale-free: the
/// units of the coordinates do not matter.
bool flat_covariance(const double* c);

/// True when n points have no shape that a score can measure: fewer than 4
/// points, or flat or collinear (flat_covariance about their centroid).
bool degenerate_set(const double* xyz, std::int32_t n);

/// The score of two sets as reported: not-a-number when either set is
/// degenerate, else score.
double shape_score(double score, const double* a, const double* b, std::int32_t n);

}  // namespace tj

#endif
