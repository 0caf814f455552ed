// The optimal rigid motion of one point set onto another, from the top
// eigenvector of the quaternion key matrix (Horn 1987).
#ifndef TJ_SCORE_SUPERPOSE_H
#define TJ_SCORE_SUPERPOSE_H

#include <cstdint>

namespace tj {

/// x' = r x + t moves the second set onto the first; r is row-major 3x3.
struct Motion {
  double r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double t[3] = {0, 0, 0};
};

/// The motion of b that minimises the RMSD to a (n points each).
Motion superpose(const double* a, const double* b, std::int32_t n);

/// The same motion from the sets' centroids ca and cb and their centred
/// correlation sba (rows follow b, columns a), as cross_moments gives them.
Motion motionFromMoments(const double* ca, const double* cb, const double* sba);

}  // namespace tj

#endif
