// Fitting one row of the null model from sampled scores of unrelated
// windows: the empirical quantiles at the knots, and beyond the deepest knot
// that the sample carries a power of the distance to 1, the bound of the
// score, fitted by maximum likelihood. Used by the calibration of the table
// and by the scan, which fits the null of each query on its own.
#ifndef TJ_CORE_TAIL_FIT_H
#define TJ_CORE_TAIL_FIT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "null_model.h"

namespace tj {

/// Fewest scores beyond a knot for the tail to be fitted from that knot on,
/// unless the caller says otherwise.
constexpr std::size_t kMinTailScores = 50;

/// One side from the magnitudes of its scores; share is the side's share of
/// all pairs. The knots down to the deepest with at least minTail magnitudes
/// beyond it are the side's empirical quantiles; beyond that knot the share
/// falls as the maximum-likelihood power of (1 - m) / (1 - knot), which also
/// places the deeper knots.
/// With tailScores, the number of magnitudes the exponent was fitted on is
/// put there (0 when too few carry a tail and the gentlest one is taken).
NullSide fitNullSide(std::vector<double> magnitudes, double share,
                     std::size_t minTail = kMinTailScores,
                     std::size_t* tailScores = nullptr);

/// fitNullSide of magnitudes already sorted from the largest down.
NullSide fitSortedSide(const std::vector<double>& descending, double share,
                       std::size_t minTail = kMinTailScores,
                       std::size_t* tailScores = nullptr);

/// The row at n points from the scores of sampled pairs (not-a-number
/// scores, from degenerate windows, are left out).
NullModelRow fitNullRow(std::int32_t n, const std::vector<double>& scores,
                        std::size_t minTail = kMinTailScores);

/// Share of all pairs on one side at magnitude m or beyond, from a model
/// fitted on a finite sample (total scores, both sides) whose magnitudes on
/// this side are `descending` (largest first), its exponent on tailScores of
/// them: never below the sample's own share there with the scored window
/// counted as one more sample, (count at or beyond m + 1) / (total + 1), which
/// the model's extrapolation from a few dozen scores can undercut for shapes
/// the sample holds only once or not at all. Beyond the sample's most extreme
/// magnitude, where no score of the sample says how fast the share falls, it
/// falls as a power of the distance to 1 with the fitted exponent less one
/// standard error of its estimate (a / sqrt(tailScores)), and never faster
/// than the model.
double sampledTail(const NullSide& side, const std::vector<double>& descending,
                   std::size_t total, double m, std::size_t tailScores);

}  // namespace tj

#endif
