// Local handedness profile: the normalised determinant score over every
// window of w consecutive paired points, from sliding sums, and which of
// those windows are pieces of the chains.
#ifndef TJ_SCORE_PROFILE_H
#define TJ_SCORE_PROFILE_H

#include <cstdint>
#include <vector>

#include "pairing.h"

namespace tj {

constexpr int kMinProfileWindow = 5;
constexpr int kDefaultProfileWindow = 9;

/// Score of window i (points i .. i+w-1) for i = 0 .. n-w; empty when n < w.
std::vector<double> window_scores(const double* a, const double* b, std::int32_t n,
                                  int w);

/// For window i of w consecutive pairs (i = 0 .. pairs - w), whether it is a
/// piece of the chains: each of its pairs follows the one before at the
/// next position of both traces, within one pair of chains.
std::vector<bool> chainWindows(const std::vector<ResiduePair>& pairs, int w);

}  // namespace tj

#endif
