// lDDT: hand-computed three-residue cases (with an unpaired residue and one
// beyond the radius), identity and rigid motions, and the neighbour sweep
// against the formula evaluated over every pair.
#include "lddt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace tj;

namespace {

// Reference: three points 3.8 A apart on a line, and a fourth 30 A away.
const std::vector<double> kReference = {0, 0, 0, 3.8, 0, 0, 7.6, 0, 0, 37.6, 0, 0};

// Model: the first two as in the reference; the third 9.1 A from the first
// and 6.8 A from the second (differences 0, 1.5 and 3.0 A: 4, 2 and 1 of
// the four thresholds met); the fourth anywhere.
std::vector<double> model() {
  const double x = (3.8 * 3.8 + 9.1 * 9.1 - 6.8 * 6.8) / (2 * 3.8);
  return {0, 0, 0, 3.8, 0, 0, x, std::sqrt(9.1 * 9.1 - x * x), 0, -5, 2, 1};
}

TEST(lddt, HandComputedThreeResidues) {
  const LddtReference ref = lddtReference(kReference.data(), 4);
  ASSERT_EQ(ref.i.size(), 3u);  // the fourth residue has no neighbour
  const std::vector<double> m = model();
  const std::int32_t partner[4] = {0, 1, 2, 3};
  EXPECT_NEAR(lddt(ref, m.data(), partner), 7.0 / 12.0, 1e-12);
  const std::vector<double> residues = residueLddt(ref, m.data(), partner);
  ASSERT_EQ(residues.size(), 4u);
  EXPECT_NEAR(residues[0], 6.0 / 8.0, 1e-12);
  EXPECT_NEAR(residues[1], 5.0 / 8.0, 1e-12);
  EXPECT_NEAR(residues[2], 3.0 / 8.0, 1e-12);
  EXPECT_TRUE(std::isnan(residues[3]));
  // Without a partner the third residue's pairs still count, unpreserved.
  const std::int32_t unpaired[4] = {0, 1, -1, 3};
  EXPECT_NEAR(lddt(ref, m.data(), unpaired), 4.0 / 12.0, 1e-12);
  // Partners are looked up, not taken by position.
  const std::vector<double> swapped = {3.8, 0, 0, 0, 0, 0};
  const std::int32_t crossed[4] = {1, 0, -1, -1};
  EXPECT_NEAR(lddt(ref, swapped.data(), crossed), 4.0 / 12.0, 1e-12);
}

TEST(lddt, NoPairWithinTheRadius) {
  const std::vector<double> far = {0, 0, 0, 20, 0, 0};
  const std::int32_t partner[2] = {0, 1};
  EXPECT_TRUE(std::isnan(lddt(lddtReference(far.data(), 2), far.data(), partner)));
}

// Random compact sets with distances around every threshold: the sweep
// finds exactly the pairs below the radius, and the score is the formula's.
TEST(lddt, MatchesTheFormulaOverEveryPair) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(-18.0, 18.0);
  std::normal_distribution<double> g(0.0, 1.5);
  for (int trial = 0; trial < 20; ++trial) {
    const int n = 20 + 15 * trial;
    std::vector<double> ref(3 * n), mod(3 * n);
    for (double& v : ref) v = u(rng);
    // A rotated, noisy copy: lDDT needs no superposition.
    for (int l = 0; l < n; ++l) {
      mod[3 * l] = -ref[3 * l + 1] + g(rng) + 50;
      mod[3 * l + 1] = ref[3 * l] + g(rng);
      mod[3 * l + 2] = ref[3 * l + 2] + g(rng);
    }
    std::vector<std::int32_t> partner(n);
    for (int l = 0; l < n; ++l) partner[l] = l % 7 == 3 ? -1 : l;
    long long pairs = 0, met = 0;
    for (int i = 0; i < n; ++i) {
      for (int j = i + 1; j < n; ++j) {
        const auto dist = [](const double* p, int s, int t) {
          return std::sqrt(std::pow(p[3 * s] - p[3 * t], 2) +
                           std::pow(p[3 * s + 1] - p[3 * t + 1], 2) +
                           std::pow(p[3 * s + 2] - p[3 * t + 2], 2));
        };
        const double d = dist(ref.data(), i, j);
        if (!(d < 15.0)) continue;
        ++pairs;
        if (partner[i] < 0 || partner[j] < 0) continue;
        const double diff = std::fabs(dist(mod.data(), i, j) - d);
        for (double t : {0.5, 1.0, 2.0, 4.0}) met += diff < t;
      }
    }
    const LddtReference r = lddtReference(ref.data(), n);
    SCOPED_TRACE(trial);
    EXPECT_EQ(static_cast<long long>(r.i.size()), pairs);
    EXPECT_NEAR(lddt(r, mod.data(), partner.data()), met / (4.0 * pairs), 1e-12);
  }
}

TEST(lddt, IdentityAndRigidMotionScoreOne) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-12.0, 12.0);
  std::vector<double> ref(3 * 60), moved(3 * 60);
  for (double& v : ref) v = u(rng);
  for (int l = 0; l < 60; ++l) {
    moved[3 * l] = ref[3 * l + 2] + 3;
    moved[3 * l + 1] = -ref[3 * l + 1] - 7;
    moved[3 * l + 2] = ref[3 * l];  // a proper rotation (determinant +1)
  }
  std::vector<std::int32_t> partner(60);
  for (int l = 0; l < 60; ++l) partner[l] = l;
  const LddtReference r = lddtReference(ref.data(), 60);
  EXPECT_EQ(lddt(r, ref.data(), partner.data()), 1.0);
  EXPECT_NEAR(lddt(r, moved.data(), partner.data()), 1.0, 1e-12);
}

}  // namespace
