// Window scan against the whole-set score of each window, and the best-N
// selection.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "cpu.h"
#include "hits.h"
#include "scan_kernel.h"
#include "similarity.h"

using namespace tj;

namespace {

// Builds a flat x, y, z array, so point i starts at index 3 * i. The walk sets out from (offset,
// offset / 2, -offset), and its first stored point is already one random step away. A fixed seed
// repeats the same walk on every run.
std::vector<double> walk(int n, unsigned seed, double offset) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g;
  std::vector<double> p;
  double x = offset, y = 0.5 * offset, z = -offset;
  for (int i = 0; i < n; ++i) {
    // The comma operator fixes the order of the draws as x, y, z; as arguments of one call they
    // could be drawn in any order.
    x += 2.2 * g(rng), y += 2.2 * g(rng), z += 2.2 * g(rng);
    p.insert(p.end(), {x, y, z});
  }
  return p;
}

TEST(scoreWindows, EachWindowAsGlobdetScoresIt) {
  const int n = 1000;
  // The protein starts thousands of units from the origin and the fragment near it, so rounding
  // error from large coordinates would show in the comparison.
  const auto protein = walk(n, 4, 3000.0);
  for (const int width : scanKernelWidths()) {
    for (const int m : {5, 8, 20, 37}) {
      SCOPED_TRACE(testing::Message() << "width " << width << ", m " << m);
      const auto fragment = walk(m, 9, -50.0);
      ScanQuery query = makeScanQuery(fragment.data(), m, width);
      // A query that fell back to another width would leave this one untested.
      ASSERT_EQ(query.width, width);
      std::vector<double> scores(kScanBlock);
      // Blocks of every remainder against the group width.
      for (std::int32_t first = 0, count = 1; first + m <= n; first += count, ++count) {
        // Blocks start at windows 0, 1, 3, 6 and so on, each one longer than the last until
        // kScanBlock, the size of scores, caps them. There are n - m + 1 windows, 996 for m = 5,
        // and the last block is trimmed to end on the final one.
        count = std::min<std::int32_t>({count, kScanBlock, n - m + 1 - first});
        scoreWindows(query, protein.data(), first, count, scores.data());
        for (std::int32_t b = 0; b < count; ++b) {
          const double want = globdet(fragment.data(), &protein[3 * (first + b)], m);
          // Six printed decimals need far less; nearly flat 5-point windows
          // amplify rounding most.
          ASSERT_NEAR(scores[b], want, 1e-8) << "window " << first + b;
        }
      }
    }
  }
}

// Every width of group the processor runs gives the same scores to the
// last bit as the narrowest, so a scan's rows do not depend on the
// processor it ran on.
TEST(scoreWindows, EveryWidthAgreesBitForBit) {
  const std::vector<int> widths = scanKernelWidths();
  const int n = 700;
  const auto protein = walk(n, 12, 500.0);
  for (const int m : {5, 6, 8, 20, 41}) {
    const auto fragment = walk(m, 3, 0.0);
    ScanQuery narrowest = makeScanQuery(fragment.data(), m, 2);
    std::vector<double> want(kScanBlock), got(kScanBlock);
    for (const int width : widths) {
      ScanQuery q = makeScanQuery(fragment.data(), m, width);
      for (std::int32_t first = 0; first + m <= n; first += kScanBlock) {
        const std::int32_t count = std::min<std::int32_t>(kScanBlock, n - m + 1 - first);
        scoreWindows(narrowest, protein.data(), first, count, want.data());
        scoreWindows(q, protein.data(), first, count, got.data());
        // Comparing bytes tells 0.0 from -0.0, which == would treat as equal.
        for (std::int32_t b = 0; b < count; ++b)
          ASSERT_EQ(std::memcmp(&want[b], &got[b], sizeof(double)), 0)
              << "width " << width << ", m " << m << ", window " << first + b << ": "
              << want[b] << " " << got[b];
      }
    }
  }
}

// Without a width, the query takes the group of the instruction set in use.
TEST(scoreWindows, AWidthTheProcessorLacksFallsBackToTwo) {
  const auto fragment = walk(8, 1, 0.0);
  EXPECT_EQ(makeScanQuery(fragment.data(), 8, 3).width, 2);
  const Simd before = simdInUse();
  for (const Simd s : availableSimd()) {
    ASSERT_TRUE(useSimd(s));
    // The shift doubles the width with each step of the enum: value 0 gives 2, 1 gives 4, 2 gives
    // 8.
    EXPECT_EQ(makeScanQuery(fragment.data(), 8).width, 2 << static_cast<int>(s));
  }
  // Puts back the set in use before the loop, so later tests don't run on the last one tried.
  useSimd(before);
}

TEST(scoreWindows, FragmentFoundAtItsOwnWindowAndItsMirrorAtMinusOne) {
  const auto protein = walk(300, 5, 10.0);
  const int at = 137, m = 8;
  std::vector<double> fragment(&protein[3 * at], &protein[3 * (at + m)]);
  std::vector<double> mirrored = fragment;
  // Negating x alone reflects the points, which reverses their handedness; no rotation can undo
  // that, hence the score of -1.
  for (std::size_t l = 0; l < mirrored.size(); l += 3) mirrored[l] = -mirrored[l];
  for (const auto* q : {&fragment, &mirrored}) {
    ScanQuery query = makeScanQuery(q->data(), m);
    double score = 0.0;
    scoreWindows(query, protein.data(), at, 1, &score);
    EXPECT_NEAR(score, q == &fragment ? 1.0 : -1.0, 1e-12);
  }
}

TEST(TopHits, KeepsTheBestInOrder) {
  // Names run against index order, so the tie at 0.9 shows that the name decides and not the
  // protein's index.
  const std::vector<std::string> names = {"b.pdb", "a.pdb"};
  TopHits top;
  top.capacity = 3;
  const double scores[] = {0.5, 0.9, 0.1, 0.9, 0.7, 0.95, 0.2};
  const std::size_t proteins[] = {0, 0, 1, 1, 0, 1, 0};
  // The first five offers leave 0.9, 0.9 and 0.7 as the best three; 0.95 then displaces 0.7, and
  // 0.2 is too low to enter.
  for (int i = 0; i < 7; ++i) {
    Hit h;
    h.score = h.rank = scores[i];
    h.protein = proteins[i];
    h.start = i;
    offerHit(top, h, names);
  }
  const std::vector<Hit> best = sortedHits(top, names);
  ASSERT_EQ(best.size(), 3u);
  EXPECT_EQ(best[0].start, 5);  // 0.95
  EXPECT_EQ(best[1].start, 3);  // 0.9 in a.pdb before 0.9 in b.pdb
  EXPECT_EQ(best[2].start, 1);
}

TEST(printedScore, RoundsAsPrinted) {
  EXPECT_EQ(printedScore(0.1234564), 0.123456);
  // The seventh decimal carries through all the nines, so the result is exactly -1.0.
  EXPECT_EQ(printedScore(-0.9999996), -1.0);
  EXPECT_EQ(printedScore(1.0), 1.0);
}

}  // namespace
