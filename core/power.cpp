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

namespace tj {

namespace {

// The power iteration's start vector: the first values of the GNU C
// library's unseeded rand() sequence times 2^-31, as constants so that no
// other use of rand() can change a result.
constexpr std::array<double, kMaxOrder> kStart = {
    1804289383 * 4.656612873077393e-10, 846930886 * 4.656612873077393e-10,
    1681692777 * 4.656612873077393e-10, 1714636915 * 4.656612873077393e-10};

constexpr int kJacobiSweeps = 64;
constexpr int kNewtonSteps = 64;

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

namespace {

// Principal 3x3 minor of the 4x4 m on rows and columns i < j < k.
template <int i, int j, int k>
double det3_of(const double* m) {
  const double a = m[i * 4 + i], b = m[i * 4 + j], c = m[i * 4 + k];
  const double d = m[j * 4 + i], e = m[j * 4 + j], f = m[j * 4 + k];
  const double g = m[k * 4 + i], h = m[k * 4 + j], l = m[k * 4 + k];
  return a * (e * l - f * h) - b * (d * l - f * g) + c * (d * h - e * g);
}

// The top root of the characteristic polynomial of the symmetric 4x4 m by
// Newton's method from above; converged is false when the steps did not
// settle. scale receives the largest magnitude of m's entries.
double newton_top_root4(const double* m, double& scale, bool& converged) {
  scale = 0.0;
  converged = false;
  double upper = -std::numeric_limits<double>::infinity();
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    double row = 0.0;
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
      if (!std::isfinite(m[i * 4 + j])) return std::numeric_limits<double>::quiet_NaN();
      scale = std::max(scale, std::fabs(m[i * 4 + j]));
      if (j != i) row += std::fabs(m[i * 4 + j]);
    }
    upper = std::max(upper, m[i * 4 + i] + row);  // Gershgorin bound from above
  }
  // det(x I - m) = x^4 - c1 x^3 + c2 x^2 - c3 x + c4 from the principal minors.
  const double c1 = m[0] + m[5] + m[10] + m[15];
  double c2 = 0.0;
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
#pragma GCC unroll 4
    for (int j = i + 1; j < 4; ++j)
      c2 += m[i * 4 + i] * m[j * 4 + j] - m[i * 4 + j] * m[j * 4 + i];
  }
  const double c3 = det3_of<1, 2, 3>(m) + det3_of<0, 2, 3>(m) + det3_of<0, 1, 3>(m) +
                    det3_of<0, 1, 2>(m);
  // Laplace expansion of the determinant by the 2x2 minors of rows 0-1 and 2-3.
  const auto minor2 = [m](int r, int c0, int c1_) {
    return m[r * 4 + c0] * m[(r + 1) * 4 + c1_] - m[r * 4 + c1_] * m[(r + 1) * 4 + c0];
  };
  const double c4 =
      minor2(0, 0, 1) * minor2(2, 2, 3) - minor2(0, 0, 2) * minor2(2, 1, 3) +
      minor2(0, 0, 3) * minor2(2, 1, 2) + minor2(0, 1, 2) * minor2(2, 0, 3) -
      minor2(0, 1, 3) * minor2(2, 0, 2) + minor2(0, 2, 3) * minor2(2, 0, 1);
  // All roots are real, so from above the largest root Newton's steps fall
  // monotonically onto it; they stop when a step no longer moves x.
  double x = upper;
  for (int step = 0; step < kNewtonSteps; ++step) {
    const double p = (((x - c1) * x + c2) * x - c3) * x + c4;
    const double dp = ((4.0 * x - 3.0 * c1) * x + 2.0 * c2) * x - c3;
    if (p == 0.0) {
      converged = true;
      break;
    }
    if (!(dp > 0.0)) break;
    const double dx = p / dp;
    if (!(dx > 0.0) ||
        dx <= 4.0 * std::numeric_limits<double>::epsilon() * std::fabs(x)) {
      converged = dx > -1e-12 * (scale + std::fabs(x));
      if (dx > 0.0) x -= dx;
      break;
    }
    x -= dx;
  }
  return x;
}

}  // namespace

double largest_eigenvalue4(const double* m) {
  double scale = 0.0;
  bool converged = false;
  const double x = newton_top_root4(m, scale, converged);
  if (std::isnan(x)) return x;
  // Accepted only when an eigenvalue is bracketed within the margin: near a
  // multiple root the polynomial's rounding leaves x too high by about
  // sqrt(eps), and then the slower solver answers.
  const double margin = 1e-10 * scale + std::numeric_limits<double>::min();
  if (converged && nothing_above(m, 4, x, margin) &&
      !nothing_above(m, 4, x - margin, 0.0)) {
    return x;
  }
  return shift_power(m, 4, kSolverTolerance);
}

void largest_eigenvector4(const double* m, double* vector) {
  double scale = 0.0;
  bool converged = false;
  const double lambda = newton_top_root4(m, scale, converged);
  double a[16];
  for (int i = 0; i < 16; ++i) a[i] = m[i];
  for (int i = 0; i < 4; ++i) a[i * 5] -= lambda;
  // Column j of adj(a): the signed 3x3 minors without row j; the widest one
  // is the best conditioned multiple of the eigenvector.
  // kOther[i]: the indices other than i, ascending.
  static constexpr int kOther[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
  double best = 0.0;
  double v[4] = {};
  // (Unrolled, the indices are constants and the minors straight-line code.)
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    const int* rows = kOther[j];
    double col[4];
    double norm = 0.0;
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
      const int* cols = kOther[i];
      const auto e = [&](int r, int c) { return a[rows[r] * 4 + cols[c]]; };
      const double minor = e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) -
                           e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
                           e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
      col[i] = (i + j) % 2 == 0 ? minor : -minor;
      norm += col[i] * col[i];
    }
    if (norm > best) {
      best = norm;
      std::copy(col, col + 4, v);
    }
  }
  // The vector is kept when m v = lambda v holds to rounding; a multiple (or
  // nearly multiple) top eigenvalue leaves the minors to rounding, and then
  // the Jacobi vectors answer, as they do for a root that did not settle.
  if (converged && best > 0.0) {
    const double inv = 1.0 / std::sqrt(best);
    for (double& x : v) x *= inv;
    double residual = 0.0;
    for (int i = 0; i < 4; ++i) {
      double r = -lambda * v[i];
      for (int j = 0; j < 4; ++j) r += m[i * 4 + j] * v[j];
      residual = std::max(residual, std::fabs(r));
    }
    if (residual <= 1e-9 * scale) {
      std::copy(v, v + 4, vector);
      return;
    }
  }
  largest_eigenvector(m, 4, vector);
}

}  // namespace tj
