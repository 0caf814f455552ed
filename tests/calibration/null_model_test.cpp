// The calibrated null model: p-values that are sensible at the ends and
// monotone in the score, a fit that recovers a known tail, and p-values that
// hold on entries left out of the fit.
#include "null_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "null_fit.h"
#include "null_sample.h"
#include "similarity.h"
#include "tail_fit.h"

using namespace tj;

namespace {

TEST(calibrated_pvalue, EndsAndMonotone) {
  EXPECT_TRUE(std::isnan(calibrated_pvalue(std::nan(""), 10)));
  for (const std::int32_t n : {0, 3, 4}) EXPECT_EQ(calibrated_pvalue(0.99, n), 1.0);
  for (const std::int32_t n : {5, 7, 12, 33, 100, 260, 5000}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(calibrated_pvalue(1.0, n), 0.0);
    EXPECT_EQ(calibrated_pvalue(-1.0, n), 0.0);
    EXPECT_GT(calibrated_pvalue(0.0, n), 0.9);
    // Non-increasing with the score's magnitude on either side, within [0, 1].
    for (const double sign : {1.0, -1.0}) {
      double last = 1.0;
      for (int k = 1; k <= 1000; ++k) {
        const double p = calibrated_pvalue(sign * k / 1000.0, n);
        ASSERT_GE(p, 0.0);
        ASSERT_LE(p, last + 1e-15) << sign * k / 1000.0;
        last = p;
      }
    }
  }
  // Short windows of unrelated proteins reach high scores by chance: the
  // fixed table's bar (0.555) says nothing at 5 points, much at 100.
  EXPECT_GT(calibrated_pvalue(0.555, 5), 0.5);
  EXPECT_LT(calibrated_pvalue(0.555, 100), 0.01);
}

TEST(calibrated_pvalue, TableIsOrdered) {
  std::size_t rows = 0;
  const NullModelRow* table = null_model_table(rows);
  ASSERT_GT(rows, 10u);
  for (std::size_t i = 0; i < rows; ++i) {
    if (i > 0) {
      EXPECT_GT(table[i].n, table[i - 1].n);
    }
    EXPECT_NEAR(table[i].upper.share + table[i].lower.share, 1.0, 1e-6);
    for (const NullSide* side : {&table[i].upper, &table[i].lower}) {
      EXPECT_GT(side->exponent, 0.0);
      for (std::size_t k = 1; k < kNullKnots; ++k)
        EXPECT_GE(side->knots[k], side->knots[k - 1]);
      EXPECT_LT(side->knots[kNullKnots - 1], 1.0);
    }
  }
}

TEST(fitNullSide, RecoversAKnownTail) {
  // Magnitudes with P(M >= m) = (1 - m)^3: quantiles 1 - c^(1/3), tail
  // exponent 3 beyond every knot.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> m(400000);
  for (double& v : m) v = 1.0 - std::cbrt(u(rng));
  const NullSide side = fitNullSide(m, 0.5);
  EXPECT_EQ(side.share, 0.5);
  for (std::size_t k = 0; k < kNullKnots; ++k)
    EXPECT_NEAR(side.knots[k], 1.0 - std::cbrt(kNullKnotShares[k]), 0.01) << k;
  EXPECT_NEAR(side.exponent, 3.0, 0.6);  // from the 200 beyond the last knot
  // The model's tail reproduces the law between and beyond the knots.
  for (const double x : {0.1, 0.5, 0.8, 0.9, 0.95})
    EXPECT_NEAR(null_tail(side, x) / (0.5 * std::pow(1.0 - x, 3.0)), 1.0, 0.1) << x;
}

TEST(fitNullSide, DeepKnotsFollowTheTailWhereTheSampleIsThin) {
  // 4000 magnitudes of the same law: the sample carries the knots down to a
  // share of 0.02 (the 40 beyond 0.01 are too few for a tail); the deeper
  // ones come from the fitted power and still follow the law.
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> m(4000);
  for (double& v : m) v = 1.0 - std::cbrt(u(rng));
  const NullSide side = fitNullSide(m, 1.0);
  EXPECT_NEAR(side.exponent, 3.0, 0.6);
  for (std::size_t k = 0; k < kNullKnots; ++k) {
    EXPECT_NEAR(side.knots[k], 1.0 - std::cbrt(kNullKnotShares[k]), 0.02) << k;
    if (k > 0) {
      EXPECT_GE(side.knots[k], side.knots[k - 1]);
    }
  }
  for (const double x : {0.9, 0.95, 0.97})
    EXPECT_NEAR(null_tail(side, x) / std::pow(1.0 - x, 3.0), 1.0, 0.5) << x;
}

TEST(sampledTail, NeverBelowTheSamplesOwnCountAndFallsGentlyBeyondIt) {
  // A side fitted on 1000 magnitudes of one law, then judged with a sample
  // of 900 on this side (total 1000) that holds a shape the fit never saw:
  // ten magnitudes at 0.97-0.99, far beyond where the fitted tail puts them.
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> fitted(1000);
  for (double& v : fitted) v = 1.0 - std::cbrt(u(rng));
  std::size_t tailScores = 0;
  const NullSide side = fitNullSide(fitted, 0.9, 25, &tailScores);
  ASSERT_GE(tailScores, 25u);
  // Past the sample the exponent is one standard error gentler.
  const double gentler =
      side.exponent * (1.0 - 1.0 / std::sqrt(static_cast<double>(tailScores)));
  std::vector<double> sample(fitted.begin(), fitted.begin() + 890);
  for (int k = 0; k < 10; ++k) sample.push_back(0.97 + 0.002 * k);
  std::sort(sample.begin(), sample.end(), std::greater<>());
  const std::size_t total = 1000;
  const double extreme = sample.front();
  const double atExtreme = null_tail(side, extreme);
  ASSERT_LT(atExtreme, 1.0 / (total + 1.0));
  double last = 1.0;
  for (int k = 1; k <= 2000; ++k) {
    const double m = k / 2000.0;
    const double tail = sampledTail(side, sample, total, m, tailScores);
    const auto beyond = static_cast<double>(
        std::count_if(sample.begin(), sample.end(), [m](double v) { return v >= m; }));
    ASSERT_LE(tail, last + 1e-15) << m;  // never rises with the magnitude
    last = tail;
    if (m <= extreme) {
      EXPECT_EQ(tail, std::max(null_tail(side, m), (beyond + 1.0) / (total + 1.0))) << m;
    } else if (m < 1.0) {
      // Beyond the sample: from one sample in total + 1 at its most extreme
      // magnitude, never below the model's own fall from there, and down as
      // the power with the gentler exponent.
      const double fromExtreme = tail * (total + 1.0);
      EXPECT_GE(fromExtreme, null_tail(side, m) / atExtreme * (1.0 - 1e-12)) << m;
      EXPECT_NEAR(fromExtreme, std::pow((1.0 - m) / (1.0 - extreme), gentler), 1e-12)
          << m;
    }
  }
  // Continuous at the extreme, and falling slower than the model beyond it.
  EXPECT_NEAR(
      sampledTail(side, sample, total, extreme + 1e-9, tailScores) * (total + 1.0), 1.0,
      1e-6);
  EXPECT_GT(sampledTail(side, sample, total, 0.995, tailScores),
            null_tail(side, 0.995) / atExtreme / (total + 1.0) * 1.1);
  EXPECT_GT(sampledTail(side, sample, total, 0.975, tailScores),
            5.0 * null_tail(side, 0.975));
  EXPECT_EQ(sampledTail(side, sample, total, 1.0, tailScores), 0.0);
  // Without a sample, the model; without a fitted tail, the model's fall.
  EXPECT_EQ(sampledTail(side, {}, total, 0.5, tailScores), null_tail(side, 0.5));
  EXPECT_NEAR(sampledTail(side, sample, total, 0.995, 0) * (total + 1.0),
              null_tail(side, 0.995) / atExtreme, 1e-12);
}

TEST(fitNullRow, SidesAndTheTableSource) {
  const std::vector<double> scores = {0.9, 0.5, -0.2, -0.7, std::nan(""), 0.1, 0.3, -0.4};
  const NullModelRow row = fitNullRow(9, scores);
  EXPECT_EQ(row.n, 9);
  EXPECT_NEAR(row.upper.share, 4.0 / 7.0, 1e-12);  // the not-a-number is left out
  EXPECT_NEAR(row.lower.share, 3.0 / 7.0, 1e-12);
  const std::string source = nullTableSource({row}, {"made by a test"});
  EXPECT_EQ(source.rfind("// made by a test\n", 0), 0u);
  EXPECT_NE(source.find("{9, {0.571428571,"), std::string::npos) << source;
}

// On alpha-carbon segments of real entries that the fit never saw, pairs of
// windows of unrelated proteins reach p <= 0.001, 0.01 and 0.05 about as
// often as those levels say, and the far tail that E-values rest on never
// more than twice as often. The sample is fixed (seeded), so the test cannot
// flake; the bounds allow for the spread that comes from which proteins a
// sample of some fifteen holds (the fit's own pairs give 0.0100 exactly):
// these are less helical than the fitted ones, so at 11 to 20 points and
// from 180 on the p-values are conservative on them (p <= 0.01 for 0.002 to
// 0.004 of the pairs). A length is checked where at least four held-out
// proteins are that long: with fewer, the shares say which few proteins were
// drawn, not how the null holds; every length up to 150 has them.
TEST(calibrated_pvalue, HoldsOnHeldOutEntries) {
  constexpr std::size_t kFewestProteins = 4;
  constexpr std::size_t kPairs = 50000;
  std::vector<Entry> held;
  ASSERT_FALSE(readSegments(std::string(TEST_DATA_DIR) + "/null_holdout.txt", held));
  ASSERT_GE(held.size(), 15u);
  std::mt19937_64 rng(12345);
  for (const std::int32_t n : {5, 8, 12, 20, 40, 80, 150, 200}) {
    SCOPED_TRACE(n);
    if (n <= 150) {
      ASSERT_GE(eligibleEntries(held, n), kFewestProteins);
    }
    if (eligibleEntries(held, n) < kFewestProteins) continue;
    const std::vector<double> scores = samplePairs(held, n, kPairs, rng);
    ASSERT_EQ(scores.size(), kPairs);
    double p001 = 0, p01 = 0, p05 = 0, counted = 0;
    for (const double s : scores) {
      if (std::isnan(s)) continue;
      const double p = calibrated_pvalue(s, n);
      p001 += p <= 0.001, p01 += p <= 0.01, p05 += p <= 0.05, ++counted;
    }
    EXPECT_LE(p001 / counted, 0.002);
    EXPECT_GE(p01 / counted, 0.0015);
    EXPECT_LE(p01 / counted, 0.02);
    EXPECT_GE(p05 / counted, 0.015);
    EXPECT_LE(p05 / counted, 0.1);
  }
}

}  // namespace
