// One-pass moments against the two-pass definition, far from the origin too.
#include "moments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace tj;

namespace {

// Centred sums by the definition: centroid first, then products.
void two_pass(const std::vector<double>& a, const std::vector<double>& b, double* sba,
              double* saa, double* ca) {
  // Points are packed as x, y, z, so 300 doubles make 100 points.
  const int n = static_cast<int>(a.size() / 3);
  double cb[3] = {};
  ca[0] = ca[1] = ca[2] = 0.0;
  for (int l = 0; l < n; ++l)
    for (int k = 0; k < 3; ++k) ca[k] += a[3 * l + k] / n, cb[k] += b[3 * l + k] / n;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      sba[3 * r + c] = saa[3 * r + c] = 0.0;
      for (int l = 0; l < n; ++l) {
        // Rows follow b's axis and columns a's: sba[1] pairs b's x with a's y, so a transposed
        // result would not match.
        sba[3 * r + c] += (b[3 * l + r] - cb[r]) * (a[3 * l + c] - ca[c]);
        saa[3 * r + c] += (a[3 * l + r] - ca[r]) * (a[3 * l + c] - ca[c]);
      }
    }
  }
}

TEST(pair_moments, MatchesTwoPassSumsEvenFarFromTheOrigin) {
  std::mt19937_64 rng(5);
  std::normal_distribution<double> g;
  for (double offset : {0.0, 1e4}) {
    SCOPED_TRACE(offset);
    std::vector<double> a(300), b(300);
    for (std::size_t i = 0; i < a.size(); ++i) {
      a[i] = offset + 10.0 * g(rng);
      // a[i] already contains offset, so subtracting it leaves b around the origin while a sits
      // near 1e4. b still follows a with unit noise.
      b[i] = -offset + a[i] + g(rng);
    }
    const PairMoments m = pair_moments(a.data(), b.data(), 100);
    double sba[9], saa[9], ca[3];
    two_pass(a, b, sba, saa, ca);
    for (int i = 0; i < 9; ++i) {
      // saa[0] is near 100 * 10 * 10 = 1e4, so the tolerance is about 1e-5 at either offset.
      EXPECT_NEAR(m.sba[i], sba[i], 1e-9 * std::fabs(saa[0]));
      EXPECT_NEAR(m.saa[i], saa[i], 1e-9 * std::fabs(saa[0]));
    }
    // The centroid grows with the offset, and its tolerance with it.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(m.ca[k], ca[k], 1e-9 * (1.0 + offset));
    const CrossMoments c = cross_moments(a.data(), b.data(), 100);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(c.sba[i], sba[i], 1e-9 * std::fabs(saa[0]));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(c.ca[k], ca[k], 1e-9 * (1.0 + offset));
    // Entries 0, 4 and 8 are the diagonal, so e0 is the sum of both sets' squared distances from
    // their centroids.
    EXPECT_NEAR(c.e0, m.saa[0] + m.saa[4] + m.saa[8] + m.sbb[0] + m.sbb[4] + m.sbb[8],
                1e-9 * c.e0);
  }
}

TEST(pair_moments, EmptySet) {
  const PairMoments m = pair_moments(nullptr, nullptr, 0);
  EXPECT_EQ(m.sba[0], 0.0);
  // Without points the sums are zero but the centroid is NaN, where two_pass would leave 0.
  EXPECT_TRUE(std::isnan(m.ca[0]));
}

}  // namespace
