// Global alignment with affine gaps against an exhaustive search over every
// alignment of short sequences, and the substitution table against the
// published matrix's properties.
#include "alignment.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace tj;

namespace {

using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

const std::string kLetters = "ARNDCQEGHILKMFPSTWYVBZX";

// The score of an alignment given by its aligned columns: substitutions,
// and each gap (a run of residues of one sequence between two columns, or
// at an end) costing kGapOpen + (length - 1) * kGapExtend. Gaps in both
// sequences between the same two columns are two gaps.
int alignmentScore(const std::string& a, const std::string& b, const Pairs& pairs) {
  int score = 0;
  const auto gap = [](std::size_t length) {
    return length == 0 ? 0 : kGapOpen + static_cast<int>(length - 1) * kGapExtend;
  };
  std::size_t i = 0, j = 0;
  for (const auto& [pi, pj] : pairs) {
    score -= gap(pi - i) + gap(pj - j);
    score += blosum62(a[pi], b[pj]);
    i = pi + 1, j = pj + 1;
  }
  return score - gap(a.size() - i) - gap(b.size() - j);
}

// Every alignment of a with b, each scored as alignmentScore scores it:
// the best score and how many alignments reach it.
struct Exhaustive {
  int best = INT_MIN;
  int count = 0;
};

void enumerate(const std::string& a, const std::string& b, std::size_t i, std::size_t j,
               Pairs& columns, Exhaustive& e) {
  // The next column pairs a[i'] with b[j'] after skipping some of both, or
  // no column follows and the rest are end gaps.
  for (std::size_t ni = i; ni < a.size(); ++ni) {
    for (std::size_t nj = j; nj < b.size(); ++nj) {
      columns.emplace_back(ni, nj);
      enumerate(a, b, ni + 1, nj + 1, columns, e);
      columns.pop_back();
    }
  }
  // All that is left as end gaps.
  const int s = alignmentScore(a, b, columns);
  if (s > e.best) e = {s, 0};
  e.count += s == e.best;
}

Exhaustive bestAlignment(const std::string& a, const std::string& b) {
  Exhaustive e;
  Pairs columns;
  enumerate(a, b, 0, 0, columns, e);
  return e;
}

bool increasing(const Pairs& pairs, std::size_t n, std::size_t m) {
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    if (pairs[k].first >= n || pairs[k].second >= m) return false;
    if (k > 0 &&
        (pairs[k].first <= pairs[k - 1].first || pairs[k].second <= pairs[k - 1].second))
      return false;
  }
  return true;
}

TEST(blosum62, SymmetricWithThePublishedDiagonal) {
  for (const char x : kLetters) {
    for (const char y : kLetters) EXPECT_EQ(blosum62(x, y), blosum62(y, x)) << x << y;
  }
  // The diagonal of the published matrix, in the order of kLetters.
  const int diagonal[] = {4, 5, 6, 6, 9, 5,  5, 6, 8, 4, 4, 5,
                          5, 6, 7, 4, 5, 11, 7, 4, 4, 4, -1};
  for (std::size_t k = 0; k < kLetters.size(); ++k)
    EXPECT_EQ(blosum62(kLetters[k], kLetters[k]), diagonal[k]) << kLetters[k];
  // Each residue scores highest against itself.
  for (const char x : kLetters.substr(0, 20)) {
    for (const char y : kLetters.substr(0, 20))
      if (x != y) {
        EXPECT_LT(blosum62(x, y), blosum62(x, x)) << x << y;
      }
  }
  EXPECT_EQ(blosum62('W', 'Y'), 2);
  EXPECT_EQ(blosum62('I', 'V'), 3);
  EXPECT_EQ(blosum62('E', 'Z'), 4);
  EXPECT_EQ(blosum62('?', 'A'), blosum62('X', 'A'));  // outside the table: as X
}

TEST(alignSequences, TextbookPairIsAlignedOptimally) {
  // The pair of the classic worked example of global alignment.
  const std::string a = "HEAGAWGHEE", b = "PAWHEAE";
  // Two alignments reach the best score, so the score is what is checked.
  const Pairs got = alignSequences(a, b);
  ASSERT_TRUE(increasing(got, a.size(), b.size()));
  EXPECT_EQ(alignmentScore(a, b, got), bestAlignment(a, b).best);
}

TEST(alignSequences, ShortRandomSequencesReachTheOptimum) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> letter(0, 19), length(0, 7);
  for (int round = 0; round < 60; ++round) {
    std::string a, b;
    for (int k = length(rng); k > 0; --k)
      a += kLetters[static_cast<std::size_t>(letter(rng))];
    for (int k = length(rng); k > 0; --k)
      b += kLetters[static_cast<std::size_t>(letter(rng))];
    SCOPED_TRACE(a + " / " + b);
    const Pairs got = alignSequences(a, b);
    ASSERT_TRUE(increasing(got, a.size(), b.size()));
    EXPECT_EQ(alignmentScore(a, b, got), bestAlignment(a, b).best);
  }
}

TEST(alignSequences, DeletionsAndIdenticalSequences) {
  const std::string full = "MKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQ";
  Pairs diagonal;
  for (std::size_t i = 0; i < full.size(); ++i) diagonal.emplace_back(i, i);
  EXPECT_EQ(alignSequences(full, full), diagonal);
  // Residues 3-4 and 20-22 left out of the second sequence, and the first.
  std::string cut;
  Pairs expected;
  for (std::size_t i = 1; i < full.size(); ++i) {
    if ((i >= 3 && i <= 4) || (i >= 20 && i <= 22)) continue;
    expected.emplace_back(i, cut.size());
    cut += full[i];
  }
  EXPECT_EQ(alignSequences(full, cut), expected);
  EXPECT_TRUE(alignSequences("", "ACD").empty());
}

}  // namespace
