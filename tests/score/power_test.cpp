// Largest-eigenvalue solver against an independent method: bisection on the
// eigenvalue count that the inertia of A - mu I gives (Sylvester's law).
#include "power.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "rmsd.h"

using namespace tj;

namespace {

// Number of eigenvalues of the symmetric a above mu: the count of positive
// pivots of the LDL^T factorisation of a - mu I.
int eigenvalues_above(const std::vector<double>& a, int n, double mu) {
  // The elimination overwrites its matrix, so it works on a copy. The caller asks again with other
  // values of mu and needs the original unchanged.
  std::vector<double> b(a);
  for (int i = 0; i < n; ++i) b[i * n + i] -= mu;
  int count = 0;
  for (int j = 0; j < n; ++j) {
    double d = b[j * n + j];
    // A pivot of exactly zero would divide by zero. The tiny positive value in its place keeps the
    // elimination going and counts as a positive pivot, so a mu that hits an eigenvalue exactly
    // can be taken as lying just below it.
    if (d == 0.0) d = 1e-300;
    if (d > 0.0) ++count;
    for (int i = j + 1; i < n; ++i) {
      const double f = b[i * n + j] / d;
      // Only entries to the right of column j are updated. Those in column j below the pivot keep
      // their old values, which no later step reads.
      for (int k = j + 1; k < n; ++k) b[i * n + k] -= f * b[j * n + k];
    }
  }
  return count;
}

double oracle_largest(const std::vector<double>& a, int n) {
  // The largest sum of absolute values in a row bounds the size of every eigenvalue. The extra 1
  // on both sides below gives the search an interval of some width even for the zero matrix.
  double bound = 0.0;
  for (int i = 0; i < n; ++i) {
    double s = 0.0;
    for (int j = 0; j < n; ++j) s += std::fabs(a[i * n + j]);
    bound = std::max(bound, s);
  }
  double lo = -bound - 1.0, hi = bound + 1.0;
  // The largest eigenvalue stays between lo and hi: an eigenvalue above mid raises lo, none lowers
  // hi. For the block {2, 1, 1, 2} the search starts at -4 and 4 and tries 0, 2 and 3. At 3 the
  // second pivot is zero and counts as positive, so lo becomes 3 and hi then closes in from above.
  // The fixed 200 halvings go beyond what a double can resolve, so no stopping test is needed.
  for (int it = 0; it < 200; ++it) {
    const double mid = 0.5 * (lo + hi);
    (eigenvalues_above(a, n, mid) > 0 ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

// Q diag(eigen) Q^T with Q orthonormal from Gram-Schmidt on random columns.
std::vector<double> with_spectrum(const std::vector<double>& eigen,
                                  std::mt19937_64& rng) {
  const int n = static_cast<int>(eigen.size());
  std::normal_distribution<double> g;
  std::vector<double> q(n * n);
  for (int c = 0; c < n; ++c) {
    for (int r = 0; r < n; ++r) q[r * n + c] = g(rng);
    // The dot product is taken from the column as already reduced by the earlier ones, which loses
    // less accuracy than using the original column. It needs no division, because the earlier
    // columns have unit length by now.
    for (int p = 0; p < c; ++p) {
      double dot = 0.0;
      for (int r = 0; r < n; ++r) dot += q[r * n + c] * q[r * n + p];
      for (int r = 0; r < n; ++r) q[r * n + c] -= dot * q[r * n + p];
    }
    double norm = 0.0;
    for (int r = 0; r < n; ++r) norm += q[r * n + c] * q[r * n + c];
    for (int r = 0; r < n; ++r) q[r * n + c] /= std::sqrt(norm);
  }
  std::vector<double> a(n * n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) a[i * n + j] += q[i * n + k] * eigen[k] * q[j * n + k];
  // The two triangles multiply the same factors in a different order and can differ in the last
  // bits. Copying one over the other removes that difference.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) a[i * n + j] = a[j * n + i];  // exact symmetry
  return a;
}

double largest(std::vector<double> m, int n) {
  // The parameter is a copy, so the solver may change the matrix while callers go on using theirs
  // for the next comparison.
  return shift_power(m.data(), n, kSolverTolerance);
}

TEST(shift_power, WorkedMatrices) {
  // The wanted value is the largest by sign, not by size: for the diagonal -3, -1 it is -1. The
  // zero matrix and the multiple of the identity have no single top direction, yet must still give
  // their value.
  struct Case {
    const char* name;
    int n;
    std::vector<double> m;
    double want;
  } cases[] = {
      {"2x2 block", 4, {2, 1, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3.0},
      {"diagonal: shift makes a tie",
       4,
       {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4},
       4.0},
      {"diagonal, top first", 4, {4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3}, 4.0},
      {"zero matrix", 4, std::vector<double>(16, 0.0), 0.0},
      {"multiple of identity", 3, {-2.5, 0, 0, 0, -2.5, 0, 0, 0, -2.5}, -2.5},
      {"order 1", 1, {-7.0}, -7.0},
      {"all negative diagonal", 2, {-3, 0, 0, -1}, -1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The tolerance is relative for large values and does not shrink below 1e-8 near zero, where a
    // purely relative one would demand exact equality. The second solver handles order 4 only and
    // has to meet the same bound.
    EXPECT_NEAR(largest(c.m, c.n), c.want, 1e-8 * (1.0 + std::fabs(c.want)));
    if (c.n == 4) {
      EXPECT_NEAR(largest_eigenvalue4(c.m.data()), c.want,
                  1e-8 * (1.0 + std::fabs(c.want)));
    }
  }
}

TEST(shift_power, BestShiftUsesGershgorinBounds) {
  double m[16] = {2, 1, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The function returns the shift and also adds it to the diagonal in place: 2 becomes 1 and 0
  // becomes -1. The eigenvalues 3, 1, 0, 0 turn into 2, 0, -1, -1, so the top one is now also the
  // largest in size.
  EXPECT_DOUBLE_EQ(best_shift(m, 4), -1.0);
  EXPECT_DOUBLE_EQ(m[0], 1.0);
  EXPECT_DOUBLE_EQ(m[10], -1.0);
}

TEST(shift_power, MatchesIndependentMethodOnRandomSymmetricMatrices) {
  std::mt19937_64 rng(20261215);
  std::uniform_real_distribution<double> u(-10.0, 10.0);
  std::uniform_int_distribution<int> order(1, 4);
  for (int trial = 0; trial < 4000; ++trial) {
    const int n = order(rng);
    std::vector<double> eigen(n);
    for (auto& e : eigen) e = u(rng);
    // Every fourth matrix gets tied or repeated extremes, every eighth is
    // diagonal: the cases a plain shifted power iteration cannot separate.
    if (trial % 4 == 1 && n > 1) eigen[1] = eigen[0];
    // Sorting first makes sure that it is the top two values that end up 1e-9 apart. That gap is
    // below the tolerance of the check, so such a trial shows that the solver still arrives, not
    // which of the two it finds.
    if (trial % 4 == 2 && n > 1) {
      std::sort(eigen.begin(), eigen.end());
      eigen.back() = eigen[n - 2] + 1e-9;
    }
    std::vector<double> a = with_spectrum(eigen, rng);
    if (trial % 8 == 3) {
      std::fill(a.begin(), a.end(), 0.0);
      for (int i = 0; i < n; ++i) a[i * n + i] = eigen[i];
    }
    SCOPED_TRACE(trial);
    // The reference comes from the finished matrix rather than from the list of eigenvalues, so
    // rounding in building the matrix does not count against the solver.
    const double want = oracle_largest(a, n);
    EXPECT_NEAR(largest(a, n), want, 1e-8 * (1.0 + std::fabs(want)));
    if (n == 4) {
      EXPECT_NEAR(largest_eigenvalue4(a.data()), want, 1e-8 * (1.0 + std::fabs(want)));
    }
  }
}

TEST(shift_power, MatchesIndependentMethodOnKeyMatricesOfStructurePairs) {
  std::mt19937_64 rng(42);
  std::normal_distribution<double> g;
  for (int trial = 0; trial < 2000; ++trial) {
    const int n = 5 + trial % 40;
    std::vector<double> p(3 * n), q(3 * n);
    for (double& v : p) v = 8.0 * g(rng);
    // Pairs from unrelated to near-identical, and mirror images.
    const double noise = (trial % 5) * 0.5;
    for (int i = 0; i < 3 * n; ++i) q[i] = p[i] + noise * g(rng);
    if (trial % 7 == 0) {
      // Changing the sign of x in every point mirrors the whole set. No rotation undoes that, so
      // the key matrix has a different spectrum from that of a plain noisy copy.
      for (int l = 0; l < n; ++l) q[3 * l] = -q[3 * l];
    }
    // Rows belong to q and columns to p. The points are not centred first, which does not matter
    // here: any 3x3 matrix gives a symmetric key matrix to solve.
    double r[9] = {};
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col)
        for (int l = 0; l < n; ++l) r[3 * row + col] += q[3 * l + row] * p[3 * l + col];
    std::vector<double> k(16);
    key_matrix(r, k.data());
    SCOPED_TRACE(trial);
    const double want = oracle_largest(k, 4);
    EXPECT_NEAR(largest(k, 4), want, 1e-8 * (1.0 + std::fabs(want)));
    EXPECT_NEAR(largest_eigenvalue4(k.data()), want, 1e-8 * (1.0 + std::fabs(want)));
  }
}

// M v = lambda v for the top eigenvalue, on simple, close and tied spectra
// (a tie leaves the adjugate zero, and the Jacobi vectors answer).
TEST(largest_eigenvector4, SatisfiesTheEigenEquation) {
  std::mt19937_64 rng(7);
  // Each spectrum must list its largest value first, because the check below takes entry 0 as the
  // expected eigenvalue.
  const std::vector<std::vector<double>> spectra = {
      {5, 2, -1, -3}, {1, 1 - 1e-7, 0, -1}, {3, 3, 1, 0}, {2, 2, 2, 2}, {0, 0, 0, 0}};
  for (const auto& spectrum : spectra) {
    for (int trial = 0; trial < 50; ++trial) {
      const std::vector<double> m = with_spectrum(spectrum, rng);
      double v[4];
      largest_eigenvector4(m.data(), v);
      SCOPED_TRACE(::testing::Message() << "spectrum " << spectrum[0] << " "
                                        << spectrum[1] << " trial " << trial);
      double norm = 0.0;
      for (double c : v) norm += c * c;
      // The zero vector would satisfy the equation below, so the length is checked as well. The
      // vector itself is not compared with a known one: its sign is free, and with a tie any unit
      // vector of the shared space is right.
      EXPECT_NEAR(norm, 1.0, 1e-12);
      for (int i = 0; i < 4; ++i) {
        double mv = 0.0;
        for (int j = 0; j < 4; ++j) mv += m[i * 4 + j] * v[j];
        EXPECT_NEAR(mv, spectrum[0] * v[i], 1e-6);
      }
    }
  }
}

TEST(shift_power, SameBitsWhateverRandHasDone) {
  const std::vector<double> m = {3,   1,    0.5, 0, 1, -2, 0.25, 1,
                                 0.5, 0.25, 1,   2, 0, 1,  2,    4};
  const double first = largest(m, 4);
  // The calls to rand between the two solutions would change the result if the solver drew its
  // start vector from that shared generator. The comparison is exact on purpose, since a tolerance
  // would hide such a dependence.
  std::srand(12345);
  for (int i = 0; i < 100; ++i) (void)std::rand();
  EXPECT_EQ(largest(m, 4), first);
  EXPECT_EQ(random_vect(4), random_vect(4));
}

TEST(shift_power, NonFiniteInputGivesNotANumber) {
  std::vector<double> m = {1, 0, 0, NAN};
  EXPECT_TRUE(std::isnan(largest(m, 2)));
  std::vector<double> m4(16, 0.0);
  // Index 5 is the diagonal entry of row 1. An infinite entry has to come out as not a number, as
  // a NaN does above, so that a caller cannot take the result for a real eigenvalue.
  m4[5] = INFINITY;
  EXPECT_TRUE(std::isnan(largest_eigenvalue4(m4.data())));
}

}  // namespace
