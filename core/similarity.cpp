// Determinant similarity score. The order of every sum is fixed so that the
// printed six-decimal values are reproducible across builds.
#include "similarity.h"

#include <cmath>  // for sqrt

namespace {

void centroid(const double* p, std::int32_t n, double* c) {
  for (int k = 0; k < 3; ++k) {
    double s = 0.0;
    for (std::int32_t l = 0; l < n; ++l) s += p[3 * l + k];
    c[k] = s / static_cast<double>(n);
  }
}

}  // namespace

double det3x3(const double* m) {
  return m[0] * (m[4] * m[8] - m[7] * m[5]) + m[3] * (m[7] * m[2] - m[8] * m[1]) +
         m[6] * (m[1] * m[5] - m[2] * m[4]);
}

double TJ(const double* a, const double* b, std::int32_t n) {
  double m[9] = {};
  if (n > 0) {
    double ca[3];
    double cb[3];
    centroid(a, n, ca);
    centroid(b, n, cb);
    // Rows follow the second set, columns the first: M = B^T A.
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) {
        double s = 0.0;
        for (std::int32_t l = 0; l < n; ++l) {
          s += (b[3 * l + j] - cb[j]) * (a[3 * l + k] - ca[k]);
        }
        m[3 * j + k] = s;
      }
    }
  }
  return det3x3(m);
}

double mirror(const double* a, const double* b, std::int32_t n) {
  return TJ(a, b, n);
}

double NTJ(const double* a, const double* b, std::int32_t n) {
  const double sab = TJ(a, b, n);
  const double saa = TJ(a, a, n);
  const double sbb = TJ(b, b, n);
  return sab / (std::sqrt(saa) * std::sqrt(sbb));
}

double globdet(const double* a, const double* b, std::int32_t n) {
  const double sab = mirror(a, b, n);
  const double saa = mirror(a, a, n);
  const double sbb = mirror(b, b, n);
  return sab / std::sqrt(sbb * saa);
}
