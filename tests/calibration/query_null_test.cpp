// The scans' per-query null: the background's scores are those of a direct
// scan, a helical and a strand query get different nulls that each hold on
// proteins the fit never saw, and a query cut from a background protein
// leaves that protein out.
#include "query_null.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "null_sample.h"
#include "query_check.h"
#include "scan_kernel.h"
#include "similarity.h"

using namespace tj;

namespace {

std::vector<Entry> heldOut() {
  std::vector<Entry> held;
  EXPECT_FALSE(readSegments(std::string(TEST_DATA_DIR) + "/null_holdout.txt", held));
  return held;
}

// The first window of n points of the held-out entries that the test
// accepts, and its entry's group.
template <typename Accept>
std::vector<double> firstWindow(const std::vector<Entry>& held, std::int32_t n,
                                Accept accept, std::string& group) {
  for (const Entry& e : held) {
    for (std::int64_t k = 0; k < windows(e, n); ++k) {
      const double* w = window(e, n, k);
      if (!degenerate_set(w, n) && accept(w)) {
        group = e.group;
        return std::vector<double>(w, w + 3 * n);
      }
    }
  }
  return {};
}

// Every alpha carbon at least 6 A from the second after it: an extended
// strand (a helix puts them 5.4 A apart).
bool strandWindow(const double* xyz, std::int32_t n) {
  for (std::int32_t i = 0; i + 2 < n; ++i) {
    const double* a = xyz + 3 * i;
    const double* b = xyz + 3 * (i + 2);
    const double d =
        std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                  (a[2] - b[2]) * (a[2] - b[2]));
    if (d < 6.0) return false;
  }
  return true;
}

// The score at which the query's null gives p on the positive side.
double scoreAt(const QueryNull& null, double p) {
  double lo = 0.0, hi = 1.0;
  for (int i = 0; i < 60; ++i) {
    const double mid = (lo + hi) / 2;
    (queryPvalue(null, mid) > p ? lo : hi) = mid;
  }
  return hi;
}

TEST(backgroundScores, AreThoseOfADirectScan) {
  const ScanBackground& background = shippedBackground();
  ASSERT_GE(background.proteins.size(), 15u);
  std::string group;
  const std::vector<double> query = firstWindow(
      heldOut(), 9, [](const double*) { return true; }, group);
  ASSERT_EQ(query.size(), 27u);
  std::vector<std::size_t> proteinOf;
  const std::vector<double> scores = backgroundScores(query, background, &proteinOf);
  ASSERT_EQ(proteinOf.size(), scores.size());
  std::size_t k = 0;
  for (const BackgroundSegment& s : background.segments) {
    for (std::size_t w = 0; 3 * (w + 9) <= s.xyz.size(); ++w, ++k) {
      ASSERT_LT(k, scores.size());
      const double* window = &s.xyz[3 * w];
      const double direct =
          shape_score(globdet(query.data(), window, 9), query.data(), window, 9);
      EXPECT_EQ(proteinOf[k], s.protein);
      if (std::isnan(direct)) {
        EXPECT_TRUE(std::isnan(scores[k])) << k;
      } else {
        EXPECT_NEAR(scores[k], direct, 1e-9) << k;
      }
    }
  }
  EXPECT_EQ(k, scores.size());
  // No window of the background is flat (the scan scores it without
  // looking; calibrate_null checks every length, this a few).
  for (const std::int32_t m : {5, 8, 20, 100}) {
    for (const BackgroundSegment& s : background.segments) {
      for (std::size_t w = 0; 3 * (w + static_cast<std::size_t>(m)) <= s.xyz.size(); ++w)
        ASSERT_FALSE(degenerate_set(&s.xyz[3 * w], m)) << m << " " << w;
    }
  }
}

// A helix meets helices in every protein, a strand seldom meets its like:
// their nulls differ, and on the held-out proteins (windows of groups other
// than the query's) each gives p <= 0.01 and p <= 0.05 about as often as
// those levels say.
TEST(fitQueryNull, HelixAndStrandDifferAndEachHoldsOnHeldOutEntries) {
  constexpr std::int32_t n = 12;
  const std::vector<Entry> held = heldOut();
  std::string helixGroup, strandGroup;
  const std::vector<double> helix = firstWindow(
      held, n, [](const double* w) { return helicalWindow(w, n); }, helixGroup);
  const std::vector<double> strand = firstWindow(
      held, n, [](const double* w) { return strandWindow(w, n); }, strandGroup);
  ASSERT_FALSE(helix.empty());
  ASSERT_FALSE(strand.empty());
  const QueryNull helixNull = fitQueryNull(helix);
  const QueryNull strandNull = fitQueryNull(strand);
  ASSERT_TRUE(helixNull.own);
  ASSERT_TRUE(strandNull.own);
  EXPECT_GT(scoreAt(helixNull, 0.01), scoreAt(strandNull, 0.01) + 0.05);
  ScanBackground scanned;
  std::vector<std::string> groupOf;
  for (const Entry& e : held) {
    for (const Segment& s : e.segments)
      scanned.segments.push_back({groupOf.size(), s.xyz});
    groupOf.push_back(e.group);
    scanned.proteins.push_back(e.name);
  }
  for (const auto& [query, null, group] : {std::tuple{&helix, &helixNull, helixGroup},
                                           {&strand, &strandNull, strandGroup}}) {
    SCOPED_TRACE(group);
    std::vector<std::size_t> proteinOf;
    const std::vector<double> scores = backgroundScores(*query, scanned, &proteinOf);
    double p01 = 0, p05 = 0, counted = 0;
    for (std::size_t k = 0; k < scores.size(); ++k) {
      if (groupOf[proteinOf[k]] == group || std::isnan(scores[k])) continue;
      const double p = queryPvalue(*null, scores[k]);
      p01 += p <= 0.01, p05 += p <= 0.05, ++counted;
    }
    ASSERT_GT(counted, 2000);
    EXPECT_GE(p01 / counted, 0.003);
    EXPECT_LE(p01 / counted, 0.025);
    EXPECT_GE(p05 / counted, 0.02);
    EXPECT_LE(p05 / counted, 0.1);
  }
}

// Scans of the held-out proteins by queries cut from them, as
// calibrate_null -queries makes them: about one hit of E <= 1 per query and
// few of E <= 0.1, for short queries too, and for helical ones, whose
// mirror side meets left-handed stretches that the background holds once
// or not at all. The bounds are wider than one hit because a hundred
// queries vary by about 0.4 from one draw to the next.
TEST(fitQueryNull, ScansOfHeldOutProteinsGetAboutOneHitOfEValueOne) {
  const std::vector<Entry> held = heldOut();
  std::mt19937_64 rng(1);
  for (const std::int32_t n : {8, 12, 20}) {
    for (const bool helical : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (helical ? " helical" : " any"));
      const QueryCheck q =
          checkQueryNull(held, shippedBackground(), n, helical, 0, 100, rng);
      ASSERT_EQ(q.queries, 100u);
      EXPECT_GE(q.own1, 0.3);
      EXPECT_LE(q.own1, 3.0);
      EXPECT_LE(q.own01, 0.5);
      EXPECT_GE(q.own10, 3.0);
      EXPECT_LE(q.own10, 20.0);
    }
  }
}

// Within the background's scores a p-value is never below what the
// background's own count says: twice (windows at least as far out on that
// side + 1) / (windows + 1).
TEST(fitQueryNull, NeverBelowTheBackgroundsOwnCount) {
  std::string group;
  const std::vector<double> helix = firstWindow(
      heldOut(), 8, [](const double* w) { return helicalWindow(w, 8); }, group);
  ASSERT_FALSE(helix.empty());
  const QueryNull null = fitQueryNull(helix);
  ASSERT_TRUE(null.own);
  std::vector<double> scores = backgroundScores(helix, shippedBackground());
  scores.erase(std::remove_if(scores.begin(), scores.end(),
                              [](double s) { return std::isnan(s); }),
               scores.end());
  ASSERT_EQ(scores.size(), null.windows);
  const auto windows = static_cast<double>(scores.size());
  for (const double s : scores) {
    double beyond = 0;
    for (const double t : scores)
      beyond += (s >= 0.0) == (t >= 0.0) && std::fabs(t) >= std::fabs(s);
    ASSERT_GE(queryPvalue(null, s), std::min(1.0, 2.0 * (beyond + 1.0) / (windows + 1.0)))
        << s;
  }
}

TEST(fitQueryNull, LeavesOutTheProteinTheQueryIsCutFrom) {
  const ScanBackground& background = shippedBackground();
  const BackgroundSegment& from = background.segments.front();
  ASSERT_GE(from.xyz.size(), 3u * 40);
  // Twelve points from inside the first protein, moved as a user might.
  std::vector<double> query(from.xyz.begin() + 3 * 20, from.xyz.begin() + 3 * 32);
  for (std::size_t k = 0; k < query.size(); k += 3) {
    const double x = query[k], y = query[k + 1];
    query[k] = y + 10.0, query[k + 1] = -x, query[k + 2] += 3.0;
  }
  const QueryNull null = fitQueryNull(query);
  ASSERT_EQ(null.leftOut.size(), 1u);
  EXPECT_EQ(null.leftOut.front(), background.proteins[from.protein]);
  std::size_t others = 0;
  std::set<std::size_t> proteins;  // those with windows of 12 points
  std::vector<std::size_t> proteinOf;
  const std::vector<double> scores = backgroundScores(query, background, &proteinOf);
  for (std::size_t k = 0; k < scores.size(); ++k) {
    proteins.insert(proteinOf[k]);
    others += proteinOf[k] != from.protein && !std::isnan(scores[k]);
  }
  EXPECT_EQ(null.windows, others);
  EXPECT_EQ(null.proteins, proteins.size() - 1);
  // A query that matches no background window leaves none out.
  std::string group;
  const std::vector<double> elsewhere = firstWindow(
      heldOut(), 12, [](const double*) { return true; }, group);
  EXPECT_TRUE(fitQueryNull(elsewhere).leftOut.empty());
}

TEST(fitQueryNull, TooLongForTheBackgroundUsesTheLengthsNull) {
  // A query longer than every background protein's windows allow.
  std::vector<double> query;
  for (int i = 0; i < 2000; ++i) {
    const double t = 0.5 * i;
    query.insert(query.end(), {std::cos(t) * 2.3, std::sin(t) * 2.3, 1.5 * i});
  }
  const QueryNull null = fitQueryNull(query);
  EXPECT_FALSE(null.own);
  EXPECT_EQ(null.windows, 0u);
  for (const double s : {0.05, 0.2, -0.3})
    EXPECT_EQ(queryPvalue(null, s), calibrated_pvalue(s, 2000)) << s;
}

}  // namespace
