// Superposition RMSD without building the rotation: for centred sets the
// best fit leaves E0 - 2*lambda of squared deviation, where E0 is the sum of
// both sets' squared norms and lambda the largest key-matrix eigenvalue
// (the quaternion method of Horn 1987 and Kearsley 1989).
#include "rmsd.h"

#include <cmath>

#include "moments.h"
#include "power.h"

namespace tj {

namespace {

// Below this share of E0 the residual E0 - 2*lambda is mostly rounding
// (the cancellation leaves about sqrt(eps) times the radius of gyration), so
// it is recomputed point by point with the optimal rotation.
constexpr double kDirectResidualShare = 1e-6;

// Sum over the points of |(a - ca) - u (b - cb)|^2 for the rotation of the
// key matrix's top eigenvector, which moves the centred b onto the centred a.
double direct_residual(const double* a, const double* b, std::int32_t n,
                       const CrossMoments& m, const double* k) {
  double quat[4];
  largest_eigenvector(k, 4, quat);
  double u[9];
  quaternion_rotation(quat, u);
  double sum = 0.0;
  for (std::int32_t l = 0; l < n; ++l) {
    const double p[3] = {a[3 * l] - m.ca[0], a[3 * l + 1] - m.ca[1],
                         a[3 * l + 2] - m.ca[2]};
    const double q[3] = {b[3 * l] - m.cb[0], b[3 * l + 1] - m.cb[1],
                         b[3 * l + 2] - m.cb[2]};
    for (int i = 0; i < 3; ++i) {
      const double d =
          p[i] - (u[3 * i] * q[0] + u[3 * i + 1] * q[1] + u[3 * i + 2] * q[2]);
      sum += d * d;
    }
  }
  return sum;
}

}  // namespace

void quaternion_rotation(const double* q, double* u) {
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  u[0] = w * w + x * x - y * y - z * z;
  u[1] = 2.0 * (x * y - w * z);
  u[2] = 2.0 * (x * z + w * y);
  u[3] = 2.0 * (y * x + w * z);
  u[4] = w * w - x * x + y * y - z * z;
  u[5] = 2.0 * (y * z - w * x);
  u[6] = 2.0 * (z * x - w * y);
  u[7] = 2.0 * (z * y + w * x);
  u[8] = w * w - x * x - y * y + z * z;
}

void key_matrix(const double* r, double* k) {
  const double r00 = r[0], r01 = r[1], r02 = r[2];
  const double r10 = r[3], r11 = r[4], r12 = r[5];
  const double r20 = r[6], r21 = r[7], r22 = r[8];
  k[0] = r00 + r11 + r22;
  k[5] = r00 - r11 - r22;
  k[10] = r11 - r00 - r22;
  k[15] = -r00 - r11 + r22;
  k[1] = k[4] = r12 - r21;
  k[2] = k[8] = r20 - r02;
  k[3] = k[12] = r01 - r10;
  k[6] = k[9] = r10 + r01;
  k[7] = k[13] = r02 + r20;
  k[11] = k[14] = r21 + r12;
}

double rmsd(const double* a, const double* b, std::int32_t n) {
  // One pass gives the centroids, the correlation of the centred sets (rows
  // follow b, columns a) and E0, the sum of both sets' squared norms.
  const CrossMoments m = cross_moments(a, b, n);
  const double e0 = m.e0;
  double k[16];
  key_matrix(m.sba, k);
  const double lambda = largest_eigenvalue4(k);
  // The absolute value absorbs a slightly negative residual from rounding
  // when the two sets match.
  double residual = std::fabs(e0 - 2.0 * lambda);
  if (residual <= kDirectResidualShare * e0) residual = direct_residual(a, b, n, m, k);
  return std::sqrt(residual / static_cast<double>(n));
}

}  // namespace tj
