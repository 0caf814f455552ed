// Superposition RMSD without building the rotation: for centred sets the
// best fit leaves E0 - 2*lambda of squared deviation, where E0 is the sum of
// both sets' squared norms and lambda the largest key-matrix eigenvalue.
#include "rmsd.h"

#include <cmath>
#include <vector>

#include "power.h"

namespace {

// Below this share of E0 the residual E0 - 2*lambda is mostly rounding
// (the cancellation leaves about sqrt(eps) times the radius of gyration), so
// it is recomputed point by point with the optimal rotation.
constexpr double kDirectResidualShare = 1e-6;

// Sum over the points of |p - u q|^2 for the rotation of the key matrix's
// top eigenvector, which moves q onto p.
double direct_residual(const double* p, const double* q, std::int32_t n,
                       const double* k) {
  double quat[4];
  largest_eigenvector(k, 4, quat);
  double u[9];
  quaternion_rotation(quat, u);
  double sum = 0.0;
  for (std::int32_t l = 0; l < n; ++l) {
    const double* a = p + 3 * l;
    const double* b = q + 3 * l;
    for (int i = 0; i < 3; ++i) {
      const double d =
          a[i] - (u[3 * i] * b[0] + u[3 * i + 1] * b[1] + u[3 * i + 2] * b[2]);
      sum += d * d;
    }
  }
  return sum;
}

void correlation(const double* p, const double* q, std::int32_t n, double* r) {
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      double s = 0.0;
      for (std::int32_t l = 0; l < n; ++l) s += q[3 * l + row] * p[3 * l + col];
      r[3 * row + col] = s;
    }
  }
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

double euler(const double* p, const double* q, std::int32_t n) {
  double r[9];
  correlation(p, q, n, r);
  double k[16];
  key_matrix(r, k);
  return shift_power(k, 4, kSolverTolerance);
}

double rmsd(const double* a, const double* b, std::int32_t n) {
  const auto size = static_cast<std::size_t>(n > 0 ? 3 * n : 0);
  double ca[3];
  double cb[3];
  for (int k = 0; k < 3; ++k) {
    double sa = 0.0;
    double sb = 0.0;
    for (std::int32_t l = 0; l < n; ++l) {
      sa += a[3 * l + k];
      sb += b[3 * l + k];
    }
    ca[k] = sa / static_cast<double>(n);
    cb[k] = sb / static_cast<double>(n);
  }
  std::vector<double> p(size);
  std::vector<double> q(size);
  for (std::size_t i = 0; i < size; ++i) {
    p[i] = a[i] - ca[i % 3];
    q[i] = b[i] - cb[i % 3];
  }
  double e0 = 0.0;
  for (int k = 0; k < 3; ++k) {
    for (std::int32_t l = 0; l < n; ++l) {
      e0 += p[3 * l + k] * p[3 * l + k] + q[3 * l + k] * q[3 * l + k];
    }
  }
  double r[9];
  correlation(p.data(), q.data(), n, r);
  double k[16];
  key_matrix(r, k);
  const double lambda = shift_power(k, 4, kSolverTolerance);
  // The absolute value absorbs a slightly negative residual from rounding
  // when the two sets match.
  double residual = std::fabs(e0 - 2.0 * lambda);
  if (residual <= kDirectResidualShare * e0) {
    residual = direct_residual(p.data(), q.data(), n, k);
  }
  return std::sqrt(residual / static_cast<double>(n));
}
