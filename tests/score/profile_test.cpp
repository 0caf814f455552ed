// Window scores from sliding sums against the score of each window computed
// on its own, and the handedness verdict.
#include "profile.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <random>
#include <vector>

#include "profile_plot.h"
#include "report.h"
#include "similarity.h"

using namespace tj;

namespace {

// Builds n points as a flat list x, y, z, each a random step from the one before, starting near
// (offset, -offset, offset). The same seed gives the same walk, so two traces that should differ
// need different seeds.
std::vector<double> walk(int n, unsigned seed, double offset) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g;
  std::vector<double> p;
  double x = offset, y = -offset, z = offset;
  for (int i = 0; i < n; ++i) {
    x += 2.0 * g(rng), y += 2.0 * g(rng), z += 2.0 * g(rng);
    p.insert(p.end(), {x, y, z});
  }
  return p;
}

TEST(window_scores, MatchEachWindowScoredOnItsOwn) {
  // Longer than the refresh interval of the running sums, far from the origin.
  const int n = 9000;
  const auto a = walk(n, 1, 5000.0);
  auto b = walk(n, 2, -300.0);
  // Adding a to a shrunken walk of its own makes b resemble a without matching it, so the scores
  // are not all at one extreme.
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = 0.3 * b[i] + a[i];
  for (const int w : {5, 9, 30}) {
    SCOPED_TRACE(w);
    const std::vector<double> scores = window_scores(a.data(), b.data(), n, w);
    ASSERT_EQ(scores.size(), static_cast<std::size_t>(n - w + 1));
    // Scoring every window alone would be slow, so each 97th is taken. The last one reached is
    // 8924 for all three widths, which is why the final window gets a check of its own below.
    for (int i = 0; i + w <= n; i += 97) {
      EXPECT_NEAR(scores[i], NTJ(&a[3 * i], &b[3 * i], w), 1e-9) << "window " << i;
    }
    EXPECT_NEAR(scores.back(), NTJ(&a[3 * (n - w)], &b[3 * (n - w)], w), 1e-9);
  }
  // Four points hold no window of five, and the result must be empty rather than a wrapped-around
  // size.
  EXPECT_TRUE(window_scores(a.data(), b.data(), 4, 5).empty());
}

TEST(window_scores, MirroredSegmentIsNegativeExactlyThere) {
  const int n = 60, first = 20, last = 39, w = 7;  // points 20..39 mirrored
  const auto a = walk(n, 3, 0.0);
  auto b = a;
  // The mirror plane passes through point 20, so that point stays where it is. Windows starting at
  // 20 to 33 lie wholly inside the segment and score -1; those starting up to 13 or from 40 lie
  // outside and score 1. The ones that straddle an end mix both hands and are left unchecked.
  for (int l = first; l <= last; ++l) b[3 * l] = 2.0 * a[3 * first] - a[3 * l];
  const std::vector<double> scores = window_scores(a.data(), b.data(), n, w);
  for (int i = 0; i + w <= n; ++i) {
    SCOPED_TRACE(i);
    if (i >= first && i + w - 1 <= last) {
      EXPECT_NEAR(scores[i], -1.0, 1e-9);
    } else if (i + w - 1 < first || i > last) {
      EXPECT_NEAR(scores[i], 1.0, 1e-9);
    }
  }
}

TEST(profile_svg, IsWellFormedXml) {
  // The title contains characters that XML reserves, so the parse fails if they are not escaped.
  // The NaN splits the curve in two, and the two neighbouring negative scores should share one
  // band.
  const std::vector<double> scores = {0.9, 0.5, -0.2, -0.9, NAN, 0.4, 1.0};
  const std::string svg = profile_svg(scores, 9, "a <b> & \"c\"", "A:GLY1", "A:ALA7");
  tinyxml2::XMLDocument doc;
  ASSERT_EQ(doc.Parse(svg.c_str()), tinyxml2::XML_SUCCESS) << svg;
  ASSERT_STREQ(doc.RootElement()->Name(), "svg");
  // The program and version that drew it.
  const auto* metadata = doc.RootElement()->FirstChildElement("metadata");
  ASSERT_NE(metadata, nullptr);
  EXPECT_STREQ(metadata->GetText(), "TJscore " TJ_VERSION);
  int polylines = 0, shaded = 0;
  for (auto* e = doc.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement()) {
    polylines += std::string(e->Name()) == "polyline";
    shaded += e->Attribute("fill", "#f4b6b6") != nullptr;
  }
  EXPECT_EQ(polylines, 2);  // broken at the window without a score
  EXPECT_EQ(shaded, 1);     // one band over the two negative windows
}

TEST(handedness_verdict, FromSignAndSignificance) {
  struct Case {
    double score, pvalue;
    const char* verdict;
  } cases[] = {
      {0.98, 0.0, "same"},
      {-0.98, 0.0, "mirror"},
      {-0.3, 0.17, "undetermined"},
      {0.56, 0.0099, "same"},
      {-0.55, 0.0101, "undetermined"},
      {NAN, NAN, "undetermined"},
  };
  // The p-values 0.0099 and 0.0101 enclose the limit, so the sign decides only below about 0.01. A
  // NaN has to end as undetermined, not as one of the two hands.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.score);
    EXPECT_STREQ(handedness_verdict(c.score, c.pvalue), c.verdict);
  }
}

}  // namespace
