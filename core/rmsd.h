// RMSD after optimal rigid superposition, from the largest eigenvalue of the
// 4x4 quaternion key matrix of the cross-covariance (Horn 1987; Kearsley 1989).
#ifndef TJ_CORE_RMSD_H
#define TJ_CORE_RMSD_H

#include <cstdint>

namespace tj {

/// The 4x4 symmetric key matrix k (row-major) of the 3x3 correlation r,
/// whose rows follow the second set and columns the first.
void key_matrix(const double* r, double* k);

/// Rotation matrix u (row-major 3x3) of the unit quaternion q = (w, x, y, z).
void quaternion_rotation(const double* q, double* u);

/// RMSD, in the units of the coordinates, of b optimally superposed on a;
/// not-a-number when n is 0.
double rmsd(const double* a, const double* b, std::int32_t n);

}  // namespace tj

#endif
