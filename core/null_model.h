// The null model of the normalised score: how the scores of windows of n
// consecutive alpha carbons of different, unrelated proteins are spread,
// calibrated on real structures by calibration/calibrate_null. It gives the
// calibrated p-value of a score at its number of points.
#ifndef TJ_CORE_NULL_MODEL_H
#define TJ_CORE_NULL_MODEL_H

#include <cstddef>
#include <cstdint>

namespace tj {

/// Shares of one side of the null (scores of one sign) at or beyond the
/// knots that the model keeps, largest first. They go as deep as the
/// E-values of scans need: at a share of 0.0005 of one side, p is about
/// 0.0005, where helical windows still make the tail that a power law
/// fitted further out would miss.
inline constexpr double kNullKnotShares[] = {0.8,  0.6,  0.4,   0.2,   0.1,   0.05,
                                             0.02, 0.01, 0.005, 0.002, 0.001, 0.0005};
inline constexpr std::size_t kNullKnots = sizeof kNullKnotShares / sizeof(double);

/// One side of the null at one number of points: positive scores (same
/// handedness) or negative ones (mirror), by magnitude m in [0, 1].
struct NullSide {
  double share = 0.0;          // share of all pairs on this side
  double knots[kNullKnots]{};  // magnitudes at which the side's share falls to
                               // kNullKnotShares
  double exponent = 1.0;       // beyond the last knot: share ~ (1 - m)^exponent
};

/// The null at n points.
struct NullModelRow {
  std::int32_t n = 0;
  NullSide upper, lower;
};

/// Share of all pairs whose score lies on this side at magnitude m or
/// beyond: log-linear between the knots, a power of the distance to 1 (the
/// bound of the score) beyond the last.
double null_tail(const NullSide& side, double m);

/// The null at n points of a table of rows by increasing n, interpolated
/// linearly in log n between its rows (the first and last rows beyond its
/// ends).
NullModelRow null_row_at(const NullModelRow* table, std::size_t rows, std::int32_t n);

/// The null at n points of the calibrated table (null_row_at).
NullModelRow null_model_at(std::int32_t n);

/// The two-sided p-value of a score under one row of the null (see
/// calibrated_pvalue).
double row_pvalue(const NullModelRow& row, double score);

/// Two-sided, equal-tail p-value of a score of n points: twice the share of
/// unrelated pairs scoring on the score's side at least as far out, at most
/// 1. Fewer than 5 points: 1 (four points in general position always score
/// +-1). Not-a-number for a score that is not a number.
double calibrated_pvalue(double score, std::int32_t n);

/// The calibrated table (rows by increasing n).
const NullModelRow* null_model_table(std::size_t& rows);

}  // namespace tj

#endif
