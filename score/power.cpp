// Dominant eigenvalue solver. The Gershgorin shift moves the spectrum so that
// its top end has the largest magnitude; power iteration then converges to
// it. The iteration is trusted only when its residual meets the tolerance and
// no eigenvalue lies above the result (checked by a Cholesky factorisation);
// otherwise the cyclic Jacobi method, which converges on every symmetric
// matrix, gives the answer.
#include "power.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// The start vector of the original design: the first values of the C
// library's default rand() sequence times 2^-31, fixed here so that no other
// use of rand() can change a result.
constexpr std::array<double, kMaxOrder> kStart = {
    1804289383 * 4.656612873077393e-10, 846930886 * 4.656612873077393e-10,
    1681692777 * 4.656612873077393e-10, 1714636915 * 4.656612873077393e-10};

constexpr int kJacobiSweeps = 64;

// True when (lambda + margin) I - m is positive definite, that is, when no
// eigenvalue of m exceeds lambda + margin.
bool nothing_above(const double* m, int n, double lambda, double margin) {
  std::array<double, kMaxOrder * kMaxOrder> b{};
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j)
      b[i * n + j] = (i == j ? lambda + margin : 0.0) - m[i * n + j];
  }
  for (int j = 0; j < n; ++j) {
    double d = b[j * n + j];
    for (int k = 0; k < j; ++k) d -= b[j * n + k] * b[j * n + k];
    if (!(d > 0.0)) return false;
    d = std::sqrt(d);
    b[j * n + j] = d;
    for (int i = j + 1; i < n; ++i) {
      double s = b[i * n + j];
      for (int k = 0; k < j; ++k) s -= b[i * n + k] * b[j * n + k];
      b[i * n + j] = s / d;
    }
  }
  return true;
}

}  // namespace

std::vector<double> random_vect(int n) {
  std::vector<double> v(static_cast<std::size_t>(std::clamp(n, 0, kMaxOrder)), 0.0);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = kStart[i];
  return v;
}

void product(double* out, const double* m, const double* x, int n) {
  for (int i = 0; i < n; ++i) {
    double s = 0.0;
    for (int j = 0; j < n; ++j) s += m[j * n + i] * x[j];
    out[i] = s;
  }
}

double best_shift(double* m, int n) {
  double dmax = m[0];
  for (int i = 1; i < n; ++i) dmax = std::max(dmax, m[i * n + i]);
  double dmin = m[0];
  for (int c = 0; c < n; ++c) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
      if (i != c) s += std::fabs(m[i * n + c]);
    }
    dmin = std::min(dmin, m[c * n + c] - s);
  }
  const double shift = -0.5 * (dmin + dmax);
  for (int i = 0; i < n; ++i) m[i * n + i] += shift;
  return shift;
}

PowerResult power(const double* m, int n, double tolerance) {
  std::vector<double> v = random_vect(n);
  std::array<double, kMaxOrder> w{};
  PowerResult result;
  for (int t = 1; t <= kPowerIterations; ++t) {
    double norm = 0.0;
    for (int i = 0; i < n; ++i) norm += v[i] * v[i];
    norm = std::sqrt(norm);
    for (int i = 0; i < n; ++i) w[i] = v[i] / norm;
    product(v.data(), m, w.data(), n);
    double lambda = 0.0;
    for (int i = 0; i < n; ++i) lambda += w[i] * v[i];
    double r = 0.0;
    for (int i = 0; i < n; ++i) r += (v[i] - w[i] * lambda) * (v[i] - w[i] * lambda);
    r = std::sqrt(r);
    result.lambda = lambda;
    result.iterations = t;
    if (r <= std::fabs(lambda) * tolerance) {
      result.converged = true;
      break;
    }
    if (std::isnan(r) || std::isnan(lambda)) break;
  }
  return result;
}

void jacobi_eigen(const double* m, int n, double* values, double* vectors) {
  std::array<double, kMaxOrder * kMaxOrder> a{};
  std::copy(m, m + n * n, a.begin());
  for (int i = 0; i < n * n; ++i) vectors[i] = i % (n + 1) == 0 ? 1.0 : 0.0;
  constexpr double kEps2 =
      std::numeric_limits<double>::epsilon() * std::numeric_limits<double>::epsilon();
  for (int sweep = 0; sweep < kJacobiSweeps; ++sweep) {
    double off = 0.0;
    double all = 0.0;
    for (int i = 0; i < n * n; ++i) {
      all += a[i] * a[i];
      if (i % (n + 1) != 0) off += a[i] * a[i];
    }
    if (off <= kEps2 * all) break;
    for (int p = 0; p < n - 1; ++p) {
      for (int q = p + 1; q < n; ++q) {
        const double apq = a[p * n + q];
        if (apq == 0.0) continue;
        // Rotation angle that zeroes a[p][q] (the smaller of the two roots).
        const double theta = (a[q * n + q] - a[p * n + p]) / (2.0 * apq);
        const double t = std::copysign(1.0, theta) /
                         (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0);
        const double s = t * c;
        for (int k = 0; k < n; ++k) {
          const double akp = a[k * n + p];
          const double akq = a[k * n + q];
          a[k * n + p] = c * akp - s * akq;
          a[k * n + q] = s * akp + c * akq;
        }
        for (int k = 0; k < n; ++k) {
          const double apk = a[p * n + k];
          const double aqk = a[q * n + k];
          a[p * n + k] = c * apk - s * aqk;
          a[q * n + k] = s * apk + c * aqk;
        }
        for (int k = 0; k < n; ++k) {
          const double vkp = vectors[k * n + p];
          const double vkq = vectors[k * n + q];
          vectors[k * n + p] = c * vkp - s * vkq;
          vectors[k * n + q] = s * vkp + c * vkq;
        }
      }
    }
  }
  for (int i = 0; i < n; ++i) values[i] = a[i * n + i];
}

double jacobi_largest(const double* m, int n) {
  std::array<double, kMaxOrder> values{};
  std::array<double, kMaxOrder * kMaxOrder> vectors{};
  jacobi_eigen(m, n, values.data(), vectors.data());
  return *std::max_element(values.begin(), values.begin() + n);
}

void largest_eigenvector(const double* m, int n, double* vector) {
  std::array<double, kMaxOrder> values{};
  std::array<double, kMaxOrder * kMaxOrder> vectors{};
  jacobi_eigen(m, n, values.data(), vectors.data());
  const int top = static_cast<int>(std::max_element(values.begin(), values.begin() + n) -
                                   values.begin());
  for (int i = 0; i < n; ++i) vector[i] = vectors[i * n + top];
}

double shift_power(const double* m, int n, double tolerance) {
  if (n < 1 || n > kMaxOrder) return std::numeric_limits<double>::quiet_NaN();
  double scale = 0.0;
  for (int i = 0; i < n * n; ++i) {
    if (!std::isfinite(m[i])) return std::numeric_limits<double>::quiet_NaN();
    scale = std::max(scale, std::fabs(m[i]));
  }
  std::array<double, kMaxOrder * kMaxOrder> shifted{};
  std::copy(m, m + n * n, shifted.begin());
  const double shift = best_shift(shifted.data(), n);
  const PowerResult pr = power(shifted.data(), n, tolerance);
  const double lambda = pr.lambda - shift;
  // The residual bounds the distance to an eigenvalue by |lambda'| * tol;
  // the margin covers that and the rounding of the factorisation.
  const double margin = 2.0 * std::fabs(pr.lambda) * tolerance +
                        64.0 * n * std::numeric_limits<double>::epsilon() * scale;
  if (pr.converged && nothing_above(m, n, lambda, margin)) return lambda;
  return jacobi_largest(m, n);
}
