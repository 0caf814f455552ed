// Local handedness profile: the normalised determinant score over every
// window of w consecutive aligned points, from sliding sums.
#ifndef TJ_SCORE_PROFILE_H
#define TJ_SCORE_PROFILE_H

#include <cstdint>
#include <vector>

namespace tj {

constexpr int kMinProfileWindow = 5;
constexpr int kDefaultProfileWindow = 9;

/// Score of window i (points i .. i+w-1) for i = 0 .. n-w; empty when n < w.
std::vector<double> window_scores(const double* a, const double* b, std::int32_t n,
                                  int w);

}  // namespace tj

#endif
