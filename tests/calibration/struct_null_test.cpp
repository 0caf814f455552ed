// The null of the score under pairing by structure: p-values sensible at the
// ends and monotone in the score, further out than the null of pairs given
// in advance, and holding on aligned pairs of entries left out of the fit.
#include "struct_null.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "null_sample.h"
#include "struct_null_sample.h"

using namespace tj;

namespace {

TEST(struct_pvalue, EndsAndMonotone) {
  EXPECT_TRUE(std::isnan(struct_pvalue(std::nan(""), 40)));
  for (const std::int32_t pairs : {0, 3, 4}) EXPECT_EQ(struct_pvalue(0.99, pairs), 1.0);
  std::size_t rows = 0;
  const NullModelRow* table = struct_null_table(rows);
  ASSERT_GE(rows, 8u);
  for (std::size_t i = 1; i < rows; ++i) EXPECT_GT(table[i].n, table[i - 1].n);
  for (const std::int32_t pairs : {5, 12, 30, 75, 160, 400, 3000}) {
    SCOPED_TRACE(pairs);
    EXPECT_EQ(struct_pvalue(1.0, pairs), 0.0);
    EXPECT_EQ(struct_pvalue(-1.0, pairs), 0.0);
    EXPECT_GT(struct_pvalue(0.0, pairs), 0.9);
    for (const double sign : {1.0, -1.0}) {
      double last = 1.0;
      for (int k = 1; k <= 1000; ++k) {
        const double p = struct_pvalue(sign * k / 1000.0, pairs);
        ASSERT_GE(p, 0.0);
        ASSERT_LE(p, last + 1e-15) << sign * k / 1000.0;
        last = p;
      }
    }
  }
  // Aligned unrelated proteins score further out than windows paired by
  // position: a score that is significant among the latter need not be.
  for (const std::int32_t pairs : {20, 50, 100}) {
    SCOPED_TRACE(pairs);
    const double bar = [&] {
      double s = 0.0;
      while (calibrated_pvalue(s, pairs) > 0.01) s += 0.001;
      return s;
    }();
    EXPECT_GT(struct_pvalue(bar, pairs), 0.01);
  }
}

// Stretches of real entries that the fit never saw, aligned by structure as
// -pair struct aligns them: p <= 0.05 about as often as it says. The sample
// is fixed (seeded), so the test cannot flake; 400 pairs give some 20 at that
// level, so the bounds allow for that count's spread.
TEST(struct_pvalue, HoldsOnHeldOutEntries) {
  std::vector<Entry> held;
  ASSERT_FALSE(readSegments(std::string(TEST_DATA_DIR) + "/null_holdout.txt", held));
  std::mt19937_64 rng(2026);
  const std::vector<AlignedScore> samples = sampleAlignedPairs(held, 400, rng);
  ASSERT_EQ(samples.size(), 400u);
  double p01 = 0, p05 = 0, counted = 0;
  for (const AlignedScore& s : samples) {
    if (std::isnan(s.score)) continue;
    const double p = struct_pvalue(s.score, s.pairs);
    p01 += p <= 0.01, p05 += p <= 0.05, ++counted;
  }
  ASSERT_GT(counted, 350);
  EXPECT_LE(p01 / counted, 0.025);
  EXPECT_GE(p05 / counted, 0.02);
  EXPECT_LE(p05 / counted, 0.09);
}

}  // namespace
