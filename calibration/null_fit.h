// Fitting the null model of the score from sampled scores of unrelated
// window pairs, and writing the fitted table as C++ source.
#ifndef TJ_CALIBRATION_NULL_FIT_H
#define TJ_CALIBRATION_NULL_FIT_H

#include <cstdint>
#include <string>
#include <vector>

#include "null_model.h"

namespace tj {

/// Fewest scores beyond the last knot for which the tail exponent is fitted.
constexpr std::size_t kMinTailScores = 50;

/// One side from the magnitudes of its scores; share is the side's share of
/// all pairs. The knots are the side's empirical quantiles; the exponent is
/// the maximum-likelihood power of (1 - m) / (1 - last knot) beyond it.
NullSide fitNullSide(std::vector<double> magnitudes, double share);

/// The row at n points from the scores of sampled pairs (not-a-number
/// scores, from degenerate windows, are left out).
NullModelRow fitNullRow(std::int32_t n, const std::vector<double>& scores);

/// The table as the source file core/null_model_table.inc, with comment
/// lines (each given line prefixed by "// ") saying how it was made.
std::string nullTableSource(const std::vector<NullModelRow>& rows,
                            const std::vector<std::string>& provenance);

}  // namespace tj

#endif
