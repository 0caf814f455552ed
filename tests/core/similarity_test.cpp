// Determinant score: worked values and the invariances that define it.
#include "similarity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tj;

namespace {

// Five points in general position and the same with the last point moved.
const std::vector<double> kFive = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
const std::vector<double> kFiveMoved = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0};

// A 12-point irregular trace, so that no symmetry hides a wrong sign.
std::vector<double> trace() {
  // The points depend on the index alone, so two calls give identical sets and a test can alter
  // one copy and compare it with a fresh one.
  std::vector<double> p;
  for (int i = 0; i < 12; ++i) {
    p.push_back(3.8 * std::cos(0.9 * i) + 0.3 * i * i);
    p.push_back(3.8 * std::sin(1.1 * i) - 0.5 * i);
    p.push_back(1.5 * i + std::sin(2.3 * i));
  }
  return p;
}

// Rotation about an arbitrary axis, then scaling and translation.
std::vector<double> rotated(const std::vector<double>& p, double scale) {
  // The angle a turns about z and b then turns about x, so the combined axis lies along no
  // coordinate axis.
  const double a = 0.7, b = -1.2;
  const double r[9] = {
      std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1};
  const double s[9] = {1, 0,           0,          0, std::cos(b), -std::sin(b),
                       0, std::sin(b), std::cos(b)};
  std::vector<double> out;
  for (std::size_t l = 0; l < p.size(); l += 3) {
    double t[3];
    // All three components of t must be ready before the next loop, since each output coordinate
    // mixes them.
    for (int i = 0; i < 3; ++i)
      t[i] = r[3 * i] * p[l] + r[3 * i + 1] * p[l + 1] + r[3 * i + 2] * p[l + 2];
    for (int i = 0; i < 3; ++i) {
      // The shift of 10, 20 and 30 along x, y and z is added after scaling, so it is the same at
      // any scale.
      out.push_back(scale *
                        (s[3 * i] * t[0] + s[3 * i + 1] * t[1] + s[3 * i + 2] * t[2]) +
                    10.0 * (i + 1));
    }
  }
  return out;
}

int points(const std::vector<double>& v) {
  return static_cast<int>(v.size() / 3);
}

// The general case expands along its first row as 2 * (12 - 2) + 1 * (4 - 0) = 24.
TEST(det3x3, WorkedMatrices) {
  struct Case {
    const char* name;
    double m[9];
    double det;
  } cases[] = {
      {"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1.0},
      {"two equal rows", {1, 2, 3, 1, 2, 3, 4, 5, 6}, 0.0},
      {"general", {2, -1, 0, 1, 3, 2, 0, 1, 4}, 24.0},
      {"row swap flips sign", {1, 3, 2, 2, -1, 0, 0, 1, 4}, -24.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(det3x3(c.m), c.det);
  }
}

// With centred sums of products, the cross determinant is 1.0 and the sets' own determinants are
// 1.6 and 0.8, so the score is 1 / sqrt(1.6 * 0.8) = 0.883883.
TEST(NTJ, FivePointWorkedValueWithBothNormalisations) {
  EXPECT_NEAR(NTJ(kFive.data(), kFiveMoved.data(), 5), 0.883883, 5e-7);
  EXPECT_NEAR(globdet(kFive.data(), kFiveMoved.data(), 5), 0.883883, 5e-7);
  EXPECT_NEAR(NTJ(kFive.data(), kFiveMoved.data(), 5),
              globdet(kFive.data(), kFiveMoved.data(), 5), 1e-15);
}

TEST(NTJ, InvariantUnderRotationTranslationAndScaling) {
  const auto p = trace();
  // Scaling one set by s multiplies the cross determinant by s^3 and that set's own by s^6, whose
  // square root cancels it: for 2.0, 8 / sqrt(64) = 1.
  for (double scale : {1.0, 2.0, 0.1}) {
    const auto q = rotated(p, scale);
    EXPECT_NEAR(NTJ(p.data(), q.data(), points(p)), 1.0, 1e-12);
    EXPECT_NEAR(globdet(p.data(), q.data(), points(p)), 1.0, 1e-12);
  }
  EXPECT_NEAR(NTJ(p.data(), p.data(), points(p)), 1.0, 1e-14);
}

TEST(NTJ, MirrorImageGivesMinusOne) {
  auto q = rotated(trace(), 1.0);
  // Negating x in one set negates one line of the cross matrix, which flips the sign of its
  // determinant but leaves the set's own determinant unchanged.
  for (std::size_t l = 0; l < q.size(); l += 3) q[l] = -q[l];
  const auto p = trace();
  EXPECT_NEAR(NTJ(p.data(), q.data(), points(p)), -1.0, 1e-12);
  EXPECT_NEAR(globdet(p.data(), q.data(), points(p)), -1.0, 1e-12);
}

TEST(NTJ, SwappingArgumentsKeepsTheScore) {
  const auto p = trace();
  auto q = trace();
  for (std::size_t i = 0; i < q.size(); ++i) q[i] += 0.7 * std::sin(3.0 * i);
  const double s = NTJ(p.data(), q.data(), points(p));
  // A score strictly between 0 and 1 shows that the two sets really differ; with equal sets the
  // swap below would prove nothing.
  EXPECT_GT(s, 0.0);
  EXPECT_LT(s, 1.0);
  EXPECT_NEAR(NTJ(q.data(), p.data(), points(p)), s, 1e-12);
  // The tolerance is relative because raw scores are not normalised and grow with the coordinates.
  EXPECT_NEAR(TJ(p.data(), q.data(), points(p)), mirror(q.data(), p.data(), points(p)),
              1e-9 * std::fabs(TJ(p.data(), q.data(), points(p))));
}

TEST(TJ, RawScoreIsTheCrossCovarianceDeterminant) {
  // Centred sets chosen so that B^T A is diag(2, 3, 4) scaled by point count.
  const std::vector<double> a = {1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1};
  // Each axis holds two opposite points, so the diagonal is 2 * 2, 2 * 3 and 2 * 4, and the
  // determinant is 192.
  const std::vector<double> b = {2, 0, 0, -2, 0, 0, 0, 3, 0, 0, -3, 0, 0, 0, 4, 0, 0, -4};
  EXPECT_DOUBLE_EQ(TJ(a.data(), b.data(), 6), 4.0 * 6.0 * 8.0);
}

TEST(TJ, DegenerateSets) {
  // Points on one line leave y and z without spread, so the raw determinant is exactly zero and
  // normalising has nothing to divide by: the result is not-a-number.
  const std::vector<double> line = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0};
  EXPECT_EQ(TJ(line.data(), line.data(), 4), 0.0);
  EXPECT_TRUE(std::isnan(NTJ(line.data(), line.data(), 4)));
  EXPECT_TRUE(std::isnan(globdet(line.data(), line.data(), 4)));
  // With a count of zero, null pointers are valid input and must not be read.
  EXPECT_EQ(TJ(nullptr, nullptr, 0), 0.0);
  EXPECT_TRUE(std::isnan(NTJ(nullptr, nullptr, 0)));
}

}  // namespace

namespace {

// Flat sets make both auto-determinants zero up to rounding; whatever the
// rounding leaves, the score is a number in [-1, 1] or not-a-number.
TEST(NTJ, FlatSetsNeverScoreOutsideMinusOneToOne) {
  int outside = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    std::vector<double> a, b;
    for (int l = 0; l < 6; ++l) {
      const double x = 0.1 * ((trial * 7 + l * 13) % 17),
                   y = 0.3 * ((trial + l * l) % 11);
      // In both sets the third coordinate depends linearly on the other two or on the same x and
      // y, so each set lies in a plane.
      a.insert(a.end(), {x, y, 0.7 * x - 0.2 * y + 0.1});
      b.insert(b.end(), {y, 0.5 * x + 0.3 * y, x - 0.9});
    }
    for (double s : {NTJ(a.data(), b.data(), 6), globdet(a.data(), b.data(), 6)}) {
      // Not-a-number fails both comparisons, so it has to be let through first; an infinity would
      // be counted as outside.
      if (!std::isnan(s) && !(s >= -1.0 && s <= 1.0)) ++outside;
    }
  }
  EXPECT_EQ(outside, 0);
}

}  // namespace
