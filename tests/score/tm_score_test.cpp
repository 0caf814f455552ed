// TM-score and GDT scores: a structure against itself and a rigidly moved
// copy, cases whose best superposition is known by construction, a hinge
// motion that the RMSD superposition misses, the normalisation lengths with
// unpaired residues, and the values recomputed from the reported motions.
#include "tm_score.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "gdt.h"
#include "superpose.h"
#include "superposition_search.h"
#include "test_traces.h"

using namespace tj;

namespace {

std::vector<double> trace(int n, unsigned seed) {
  return tj_test::proteinLikeTrace(n, seed, 0.35);
}

// The rotation by angle about the unit axis, and x' = r (x - pivot) + pivot
// + shift applied to points first to last - 1.
void move(std::vector<double>& xyz, int first, int last, const double* axis, double angle,
          const double* pivot, const double* shift) {
  const double c = std::cos(angle), s = std::sin(angle), x = axis[0], y = axis[1],
               z = axis[2];
  const double r[9] = {
      c + x * x * (1 - c),     x * y * (1 - c) - z * s, x * z * (1 - c) + y * s,
      y * x * (1 - c) + z * s, c + y * y * (1 - c),     y * z * (1 - c) - x * s,
      z * x * (1 - c) - y * s, z * y * (1 - c) + x * s, c + z * z * (1 - c)};
  for (int l = first; l < last; ++l) {
    double p[3];
    for (int k = 0; k < 3; ++k) p[k] = xyz[3 * l + k] - pivot[k];
    for (int k = 0; k < 3; ++k) {
      xyz[3 * l + k] = r[3 * k] * p[0] + r[3 * k + 1] * p[1] + r[3 * k + 2] * p[2] +
                       pivot[k] + shift[k];
    }
  }
}

const double kAxis[3] = {0.48, -0.6, 0.64};
const double kOrigin[3] = {0, 0, 0};
const double kShift[3] = {12.5, -30.0, 7.25};

std::vector<double> movedCopy(std::vector<double> xyz) {
  move(xyz, 0, static_cast<int>(xyz.size() / 3), kAxis, 2.1, kOrigin, kShift);
  return xyz;
}

TEST(tmD0, FormulaAndFloor) {
  EXPECT_NEAR(tmD0(100), 1.24 * std::cbrt(85.0) - 1.8, 1e-12);
  EXPECT_NEAR(tmD0(300), 1.24 * std::cbrt(285.0) - 1.8, 1e-12);
  for (double length : {1.0, 10.0, 15.0, 21.0}) EXPECT_EQ(tmD0(length), 0.5) << length;
  EXPECT_GT(tmD0(22), 0.5);
}

TEST(tmScore, SelfAndRigidCopyScoreOne) {
  const std::vector<double> a = trace(120, 1);
  for (const std::vector<double>& b : {a, movedCopy(a)}) {
    const TmScore tm = tmScore(a.data(), b.data(), 120, 120);
    EXPECT_NEAR(tm.score, 1.0, 1e-9);
    const GdtScores gdt = gdtScores(a.data(), b.data(), 120, 120);
    EXPECT_EQ(gdt.ts, 1.0);
    EXPECT_EQ(gdt.ha, 1.0);
  }
  // The reported motion undoes the copy's.
  const std::vector<double> b = movedCopy(a);
  const Motion m = tmScore(a.data(), b.data(), 120, 120).motion;
  for (int l = 0; l < 120; ++l) {
    for (int i = 0; i < 3; ++i) {
      const double x = m.r[3 * i] * b[3 * l] + m.r[3 * i + 1] * b[3 * l + 1] +
                       m.r[3 * i + 2] * b[3 * l + 2] + m.t[i];
      EXPECT_NEAR(x, a[3 * l + i], 1e-8);
    }
  }
}

// The formula on a motion whose distances are known: b is a moved by 1 A
// along x for every pair, so each pair adds 1 / (1 + 1/d0^2).
TEST(tmScoreOf, HandComputedDistances) {
  const std::vector<double> a = trace(40, 2);
  std::vector<double> b = a;
  for (int l = 0; l < 40; ++l) b[3 * l] -= 1.0;
  Motion identity;
  const double d0 = tmD0(50);
  EXPECT_NEAR(tmScoreOf(a.data(), b.data(), 40, identity, 50),
              40.0 / (1.0 + 1.0 / (d0 * d0)) / 50.0, 1e-12);
  identity.t[0] = 1.0;
  EXPECT_NEAR(tmScoreOf(a.data(), b.data(), 40, identity, 50), 40.0 / 50.0, 1e-12);
}

// 60 pairs match under a known motion and 20 are moved 40 A outward from
// their centre: no superposition that keeps the 60 can reach the 20, so the
// known motion is the best one (the far pairs' terms move it by less than
// 1e-4 A), and at every GDT cutoff exactly the 60 are within.
TEST(tmScore, KnownBestSuperposition) {
  const int n = 80, matched = 60;
  const std::vector<double> a = trace(n, 3);
  std::vector<double> b = a;
  double centre[3] = {};
  for (int l = 0; l < matched; ++l)
    for (int k = 0; k < 3; ++k) centre[k] += a[3 * l + k] / matched;
  for (int l = matched; l < n; ++l) {
    double d[3], len = 0.0;
    for (int k = 0; k < 3; ++k) {
      d[k] = a[3 * l + k] - centre[k];
      len += d[k] * d[k];
    }
    len = std::sqrt(len);
    for (int k = 0; k < 3; ++k) b[3 * l + k] += 40.0 * d[k] / len;
  }
  b = movedCopy(b);
  const Motion known = superpose(a.data(), b.data(), matched);
  for (int length : {n, 100}) {
    const TmScore tm = tmScore(a.data(), b.data(), n, length);
    const double want = tmScoreOf(a.data(), b.data(), n, known, length);
    EXPECT_NEAR(tm.score, want, 1e-6) << length;
    EXPECT_GE(tm.score, want - 1e-12) << length;
    const GdtScores gdt = gdtScores(a.data(), b.data(), n, length);
    for (double share : gdt.share) EXPECT_DOUBLE_EQ(share, double(matched) / length);
    EXPECT_DOUBLE_EQ(gdt.ts, double(matched) / length);
    EXPECT_DOUBLE_EQ(gdt.ha, double(matched) / length);
  }
}

// Two domains of 70 pairs; in b the second is turned by 80 degrees about
// the hinge between them. The RMSD superposition splits the difference;
// the TM-score search puts one domain on the other.
TEST(tmScore, HingeMotionBeatsTheRmsdSuperposition) {
  const int n = 140;
  const std::vector<double> a = trace(n, 4);
  std::vector<double> b = a;
  const double pivot[3] = {a[3 * 70], a[3 * 70 + 1], a[3 * 70 + 2]};
  move(b, 70, n, kAxis, 80.0 * std::numbers::pi / 180.0, pivot, kOrigin);
  b = movedCopy(b);
  const double byRmsd =
      tmScoreOf(a.data(), b.data(), n, superpose(a.data(), b.data(), n), n);
  const TmScore tm = tmScore(a.data(), b.data(), n, n);
  EXPECT_GT(tm.score, byRmsd + 0.1);
  EXPECT_GT(tm.score, 0.5);  // one whole domain
  const GdtScores gdt = gdtScores(a.data(), b.data(), n, n);
  EXPECT_GE(gdt.share[0], 0.5);
}

TEST(tmLength, EachNormalisation) {
  EXPECT_EQ(tmLength(TmNormalisation::kFirst, 60, 80), 60.0);
  EXPECT_EQ(tmLength(TmNormalisation::kSecond, 60, 80), 80.0);
  EXPECT_EQ(tmLength(TmNormalisation::kAverage, 60, 81), 70.5);
}

// 50 pairs that match exactly, of structures of 60 and 80 residues: every
// unpaired residue counts 0, so the score is 50/L with d0 of that L.
TEST(tmScore, UnpairedResiduesCountInTheLength) {
  const std::vector<double> a = trace(50, 5);
  const std::vector<double> b = movedCopy(a);
  for (TmNormalisation norm :
       {TmNormalisation::kFirst, TmNormalisation::kSecond, TmNormalisation::kAverage}) {
    const double length = tmLength(norm, 60, 80);
    const TmScore tm = tmScore(a.data(), b.data(), 50, length);
    EXPECT_NEAR(tm.score, 50.0 / length, 1e-9) << tmNormalisationName(norm);
    EXPECT_EQ(tm.length, length);
    EXPECT_EQ(tm.d0, tmD0(length));
  }
  EXPECT_DOUBLE_EQ(gdtScores(a.data(), b.data(), 50, 80).ts, 50.0 / 80.0);
}

// Noisy, hinged and unrelated pairs: the reported score is that of the
// reported motion, and no seed's superposition (nor the RMSD one) beats it.
TEST(tmScore, ReportedMotionGivesTheScore) {
  std::mt19937_64 rng(9);
  std::normal_distribution<double> g;
  for (int trial = 0; trial < 12; ++trial) {
    const int n = 30 + 37 * trial;
    const std::vector<double> a = trace(n, 10 + trial);
    std::vector<double> b = trial % 3 == 2 ? trace(n, 100 + trial) : a;
    for (double& v : b) v += (0.5 + trial % 4) * g(rng);
    if (trial % 3 == 1) {
      const double pivot[3] = {a[3 * (n / 2)], a[3 * (n / 2) + 1], a[3 * (n / 2) + 2]};
      move(b, n / 2, n, kAxis, 1.0, pivot, kOrigin);
    }
    b = movedCopy(b);
    SCOPED_TRACE(trial);
    const TmScore tm = tmScore(a.data(), b.data(), n, n);
    EXPECT_NEAR(tmScoreOf(a.data(), b.data(), n, tm.motion, n), tm.score, 1e-12);
    EXPECT_GE(tm.score + 1e-12,
              tmScoreOf(a.data(), b.data(), n, superpose(a.data(), b.data(), n), n));
    EXPECT_GE(tm.score + 1e-12,
              tmScoreOf(a.data(), b.data(), n, superpose(a.data(), b.data(), n / 2), n));
    // The GDT motions reach the counts reported.
    const SearchBest best =
        searchSuperposition(a.data(), b.data(), n, SearchGoals{tmD0(n), true, true});
    EXPECT_NEAR(best.tmSum / n, tmScoreOf(a.data(), b.data(), n, best.tm, n), 1e-12);
    EXPECT_GE(best.tmSum / n, tm.score - 1e-12);  // more searches, never worse
    for (int k = 0; k < kGdtCutoffCount; ++k) {
      EXPECT_EQ(best.within[k],
                withinOf(a.data(), b.data(), n, best.gdt[k], kGdtCutoffs[k]));
    }
  }
}

// A start of the search stops at a set of pairs whose fingerprint it has
// met, so sets that differ must not share one, even when they have one size
// and one index sum. Each case leaves out two sets of pairs (moved far from
// their partners) of equal size and index sum, within a lane of the pass
// and across lanes and blocks; leaving out the same set by other distances
// gives the same fingerprint.
TEST(selectedSetFingerprint, DiffersForSetsOfOneSizeAndIndexSum) {
  const int n = 40;
  const std::vector<double> a = trace(n, 21);
  const auto fingerprint = [&](const std::vector<int>& out, double by) {
    std::vector<double> b = a;
    for (int l : out) b[3 * l + 1] += by;
    return selectedSetFingerprint(a.data(), b.data(), n, Motion{}, 1.0);
  };
  const std::vector<int> cases[][2] = {{{0, 3}, {1, 2}},
                                       {{5, 20}, {10, 15}},
                                       {{0, 39}, {19, 20}},
                                       {{2, 17, 33}, {3, 16, 33}},
                                       {{1, 2, 9}, {0, 4, 8}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c[0]) + " " + testing::PrintToString(c[1]));
    const auto first = fingerprint(c[0], 20.0), second = fingerprint(c[1], 20.0);
    EXPECT_EQ(first[0], static_cast<std::uint32_t>(n - c[0].size()));
    EXPECT_EQ(first[0], second[0]);
    EXPECT_NE(first, second);
    EXPECT_EQ(first, fingerprint(c[0], -35.0));
  }
}

TEST(tmScore, FewOrNoPairs) {
  const std::vector<double> a = trace(3, 6);
  const std::vector<double> b = movedCopy(a);
  for (int n : {1, 2, 3})
    EXPECT_NEAR(tmScore(a.data(), b.data(), n, 30).score, n / 30.0, 1e-9);
  const TmScore none = tmScore(a.data(), b.data(), 0, 30);
  EXPECT_EQ(none.score, 0.0);
  EXPECT_EQ(none.motion.r[0], 1.0);
  EXPECT_EQ(gdtScores(a.data(), b.data(), 0, 30).ts, 0.0);
}

}  // namespace
