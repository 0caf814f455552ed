// Superposition RMSD: worked values, the key-matrix layout and random pairs
// against the RMSD of a known rotation.
#include "rmsd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace tj;

namespace {

const std::vector<double> kFive = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};

std::vector<double> withLast(double x, double y, double z) {
  // Only the fifth point changes, values 12 to 14 of the flat list; the shared constant stays as
  // it is.
  auto v = kFive;
  v[12] = x;
  v[13] = y;
  v[14] = z;
  return v;
}

TEST(rmsd, WorkedValues) {
  EXPECT_NEAR(rmsd(kFive.data(), withLast(1, 1, 0).data(), 5), 0.301625, 5e-7);
  EXPECT_NEAR(rmsd(kFive.data(), withLast(-1, -1, -1).data(), 5), 1.058301, 5e-7);
}

TEST(rmsd, DiagonalKeyMatrixGivesZeroAgainstItself) {
  // The points sit in opposite pairs on the axes, so their centroid is the origin and the
  // correlation matrix is diagonal with 2, 8 and 18. The key matrix is then diagonal too, with 28,
  // -24, -12 and 8: a solver must find the top value without any off-diagonal entry to guide it.
  const std::vector<double> six = {1, 0,  0, -1, 0, 0, 0, 2, 0,
                                   0, -2, 0, 0,  0, 3, 0, 0, -3};
  EXPECT_NEAR(rmsd(six.data(), six.data(), 6), 0.0, 5e-7);
}

TEST(key_matrix, Layout) {
  // Nine different values make a swapped index or sign visible. The first entry is the trace, 1 +
  // 5 + 9 = 15, the next is 6 - 8 = -2, and the second diagonal entry is 1 - 5 - 9 = -13.
  const double r[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  double k[16];
  key_matrix(r, k);
  const double want[16] = {15, -2, 4, -2, -2, -13, 6, 10, 4, 6, -5, 14, -2, 10, 14, 3};
  for (int i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(k[i], want[i]) << "element " << i;
}

// Random rotation from a random unit quaternion.
void rotation(std::mt19937_64& rng, double* u) {
  std::normal_distribution<double> g;
  double q[4], s = 0.0;
  for (double& c : q) {
    c = g(rng);
    s += c * c;
  }
  // Four normal values scaled to unit length favour no direction, so the rotations are spread
  // evenly. The matrix below is a proper rotation only for a quaternion of length 1.
  for (double& c : q) c /= std::sqrt(s);
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  const double m[9] = {
      1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
      2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
      2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
  std::copy(m, m + 9, u);
}

TEST(rmsd, RandomPairsAgainstTheirKnownRotation) {
  std::mt19937_64 rng(7);
  std::normal_distribution<double> g;
  std::uniform_int_distribution<int> size(5, 200);
  for (int trial = 0; trial < 500; ++trial) {
    SCOPED_TRACE(trial);
    const int n = size(rng);
    std::vector<double> a(3 * n), b(3 * n);
    for (double& v : a) v = 10.0 * g(rng);
    double u[9];
    rotation(rng, u);
    const double noise = trial % 3 == 0 ? 0.0 : 0.5;
    double known = 0.0;  // squared deviation left by the known rotation
    for (int l = 0; l < n; ++l) {
      for (int i = 0; i < 3; ++i) {
        // Rotates the point and then moves it by (0, 5, 10), which the superposition has to remove
        // by centring.
        const double moved = u[3 * i] * a[3 * l] + u[3 * i + 1] * a[3 * l + 1] +
                             u[3 * i + 2] * a[3 * l + 2] + 5.0 * i;
        const double e = noise * g(rng);
        b[3 * l + i] = moved + e;
        known += e * e;
      }
    }
    const double r = rmsd(a.data(), b.data(), n);
    // Without noise the known deviation is 0, so the strict lower bound of the other branch would
    // depend on rounding alone. These trials check for zero instead.
    if (noise == 0.0) {
      EXPECT_NEAR(r, 0.0, 5e-7);
    } else {
      // The optimum is never worse than the known rotation (which ignores the
      // centroid shift of the noise), and close to it.
      EXPECT_LE(r, std::sqrt(known / n) + 1e-9);
      EXPECT_GT(r, 0.5 * std::sqrt(known / n));
    }
    // Swapping the two sets inverts the best rotation but leaves the remaining distance the same.
    EXPECT_NEAR(rmsd(b.data(), a.data(), n), r, 1e-7);
  }
}

}  // namespace
