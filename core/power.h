// Largest eigenvalue of a small symmetric matrix (order 1 to 4) by shifted
// power iteration, with cyclic Jacobi rotations for the inputs the iteration
// cannot separate (tied extreme eigenvalues, very close ones).
#ifndef TJ_CORE_POWER_H
#define TJ_CORE_POWER_H

#include <vector>

namespace tj {

constexpr double kSolverTolerance = 1e-8;
constexpr int kPowerIterations = 10000;
constexpr int kMaxOrder = 4;

/// Outcome of a power iteration: the Rayleigh quotient and whether its
/// residual met the tolerance.
struct PowerResult {
  double lambda = 0.0;
  bool converged = false;
  int iterations = 0;
};

/// A fixed, well-spread start vector of n values in (0, 1); the same on
/// every call and independent of any random-number state.
std::vector<double> random_vect(int n);

/// out = M^T x for a row-major n x n matrix M.
void product(double* out, const double* m, const double* x, int n);

/// Shifts the diagonal of m in place so that its largest eigenvalue becomes
/// the one of largest magnitude; returns the shift.
double best_shift(double* m, int n);

/// Eigenvalue of largest magnitude of m by normalised power iteration.
PowerResult power(const double* m, int n, double tolerance);

/// Eigenvalues of the symmetric m by cyclic Jacobi rotations, with the
/// matching unit eigenvectors as the columns of vectors (row-major n x n).
void jacobi_eigen(const double* m, int n, double* values, double* vectors);

/// Largest eigenvalue of the symmetric m by cyclic Jacobi rotations.
double jacobi_largest(const double* m, int n);

/// Unit eigenvector of the largest eigenvalue of the symmetric m.
void largest_eigenvector(const double* m, int n, double* vector);

/// Largest eigenvalue of the symmetric m (m is left unchanged); not-a-number
/// only when m holds a non-finite value.
double shift_power(const double* m, int n, double tolerance);

/// Largest eigenvalue of the symmetric 4x4 m by Newton's method on its
/// characteristic polynomial, from above; shift_power answers the inputs
/// where the polynomial cannot resolve the top root.
double largest_eigenvalue4(const double* m);

/// Unit eigenvector of the largest eigenvalue of the symmetric 4x4 m, from
/// the adjugate of m - lambda I (its columns are multiples of that vector
/// when the top eigenvalue lambda is simple); the Jacobi vectors answer when
/// the top eigenvalue is multiple or nearly so.
void largest_eigenvector4(const double* m, double* vector);

}  // namespace tj

#endif
