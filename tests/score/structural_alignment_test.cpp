// The structural alignment on real chains of the shipped examples: a moved
// copy with residues deleted, a mirror image, a circularly shifted
// sequence on the same coordinates, an unrelated protein, the order of
// the pairs, the dynamic programming on small matrices, and the TM-scores
// beside the field's structural aligner (TMalign, from Debian's tm-align),
// where it is installed.
#include "structural_alignment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "alignment_dp.h"
#include "lddt.h"
#include "null_model.h"
#include "pair_score.h"
#include "pairing.h"
#include "read.h"

using namespace tj;

namespace {

using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;

std::string example(const std::string& name) {
  return std::string(TJ_SOURCE_DIR) + "/examples/" + name;
}

Trace chainA(const std::string& name) {
  Trace t;
  StructureInput input;
  EXPECT_EQ(openStructure(example(name), input), std::nullopt);
  ReadRequest request;
  request.selection.chains = {"A"};
  EXPECT_EQ(readStructure(input, name, request, t, stderr), std::nullopt);
  return t;
}

// The trace keeping the residues for which keep(i) holds, its points moved
// rigidly (and mirrored, x -> -x, first when mirror).
Trace movedCopy(const Trace& t, bool mirror, bool (*keep)(std::size_t, std::size_t)) {
  Trace out = t;
  out.xyz.clear();
  out.keys.clear();
  out.residues.clear();
  const double c = std::cos(1.1), s = std::sin(1.1);
  const std::size_t n = t.keys.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (!keep(i, n)) continue;
    const double x = mirror ? -t.xyz[3 * i] : t.xyz[3 * i];
    const double y = t.xyz[3 * i + 1], z = t.xyz[3 * i + 2];
    out.xyz.insert(out.xyz.end(), {c * x - s * z + 14.0, y - 9.5, s * x + c * z + 3.25});
    out.keys.push_back(t.keys[i]);
    if (!t.residues.empty()) out.residues.push_back(t.residues[i]);
  }
  return out;
}

bool everyResidue(std::size_t, std::size_t) {
  return true;
}

// Residues cut at both ends and from the loop 125-130.
bool cutResidue(std::size_t i, std::size_t n) {
  return i >= 4 && i + 6 < n && (i < 125 || i > 130);
}

void expectInOrder(const Pairs& pairs) {
  for (std::size_t k = 1; k < pairs.size(); ++k) {
    EXPECT_LT(pairs[k - 1].first, pairs[k].first) << k;
    EXPECT_LT(pairs[k - 1].second, pairs[k].second) << k;
  }
}

StructuralAlignment aligned(const Trace& a, const Trace& b) {
  const StructuralAlignment s =
      alignStructures(a.xyz.data(), static_cast<std::int32_t>(a.keys.size()),
                      b.xyz.data(), static_cast<std::int32_t>(b.keys.size()));
  expectInOrder(s.pairs);
  return s;
}

ScoreReport scored(const Trace& a, const Trace& b, Pairing& pairing) {
  EXPECT_EQ(pairTraces(PairingMethod::kStruct, a, b, "a", "b", pairing), std::nullopt);
  ScoreReport r;
  scorePairs(a, b, pairing, lddtReference(b.xyz.data(), static_cast<int>(b.keys.size())),
             TmNormalisation::kSecond, r);
  return r;
}

TEST(alignStructures, MovedCopyWithDeletionsGetsTheTruePairs) {
  const Trace a = chainA("1a28_ca.pdb");
  const std::size_t n = a.keys.size();
  ASSERT_GT(n, 200u);
  const Trace b = movedCopy(a, false, cutResidue);
  const StructuralAlignment s = aligned(a, b);
  Pairs truth;
  for (std::size_t i = 0, j = 0; i < n; ++i)
    if (cutResidue(i, n)) truth.emplace_back(i, j++);
  EXPECT_EQ(s.pairs, truth);
  EXPECT_FALSE(s.mirror);
  EXPECT_NEAR(s.tm2, 1.0, 1e-9);
  EXPECT_NEAR(s.tm1, static_cast<double>(truth.size()) / static_cast<double>(n), 1e-3);
}

TEST(alignStructures, MirrorImageIsPairedResidueForResidueAndScoresMinusOne) {
  const Trace a = chainA("1hpv_ca.pdb");
  const Trace b = movedCopy(a, true, everyResidue);
  Pairing pairing;
  const ScoreReport r = scored(a, b, pairing);
  ASSERT_EQ(pairing.pairs.size(), a.keys.size());
  for (std::size_t k = 0; k < pairing.pairs.size(); ++k) {
    EXPECT_EQ(pairing.pairs[k].first, k);
    EXPECT_EQ(pairing.pairs[k].second, k);
  }
  EXPECT_TRUE(r.alignedToMirror);
  EXPECT_NEAR(r.alignedTm2, 1.0, 1e-9);
  EXPECT_NEAR(r.score, -1.0, 1e-9);
  EXPECT_EQ(r.verdict, "mirror");
  // The fold measures are of the original coordinates, which no rotation
  // superposes on their mirror image.
  EXPECT_LT(r.measures.tmscore, 0.6);
}

TEST(alignStructures, StructureWinsOverACircularlyShiftedSequence) {
  // The same coordinates with the residue names shifted by 30 along the
  // chain: a sequence alignment pairs residues 30 apart, the structure
  // residue with residue.
  const Trace a = chainA("1a28_ca.pdb");
  Trace b = movedCopy(a, false, everyResidue);
  const std::size_t n = b.keys.size();
  for (std::size_t i = 0; i < n; ++i) b.keys[i].code = a.keys[(i + 30) % n].code;
  Pairing bySequence, byStructure;
  ASSERT_EQ(pairTraces(PairingMethod::kAlign, a, b, "a", "b", bySequence), std::nullopt);
  std::size_t sameBySequence = 0;
  for (const ResiduePair& p : bySequence.pairs) sameBySequence += p.first == p.second;
  EXPECT_LT(sameBySequence, n / 4);
  const ScoreReport r = scored(a, b, byStructure);
  ASSERT_EQ(byStructure.pairs.size(), n);
  for (const ResiduePair& p : byStructure.pairs) EXPECT_EQ(p.first, p.second);
  EXPECT_EQ(r.verdict, "same");
}

TEST(alignStructures, UnrelatedProteinsScoreLowAndGiveNoVerdict) {
  const Trace a = chainA("1hpv_ca.pdb"), b = chainA("1a28_ca.pdb");
  Pairing pairing;
  const ScoreReport r = scored(a, b, pairing);
  expectInOrder([&] {
    Pairs p;
    for (const ResiduePair& q : pairing.pairs) p.emplace_back(q.first, q.second);
    return p;
  }());
  EXPECT_LT(std::max(r.alignedTm1, r.alignedTm2), 0.5);  // below one fold's TM-score
  EXPECT_GE(pairing.pairs.size(), kMinPairs);
  // Not significant among unrelated proteins aligned by structure, though
  // the null of pairs given in advance would call it.
  EXPECT_GT(r.pvalue, 0.01);
  EXPECT_LT(calibrated_pvalue(r.score, r.points), 0.01);
  EXPECT_EQ(r.verdict, "undetermined");
}

TEST(alignByScores, GapsOpenOnlyWhereTheyPay) {
  // Rows of the first chain against the second; 9 stands for a strong pair.
  const struct Case {
    const char* name;
    std::int32_t n1, n2;
    float gapOpen;
    std::vector<float> scores;
    Pairs pairs;
  } cases[] = {
      {"the diagonal", 3, 3, 1.0f, {9, 0, 0, 0, 9, 0, 0, 0, 9}, {{0, 0}, {1, 1}, {2, 2}}},
      // Residue 1 of the first chain is an insertion: one gap pays.
      {"an insertion",
       4,
       3,
       1.0f,
       {9, 0, 0, 0, 1, 0, 0, 5, 1, 0, 0, 5},
       {{0, 0}, {2, 1}, {3, 2}}},
      // The same insertion when the gap costs more than it gains.
      {"a dear gap",
       4,
       3,
       20.0f,
       {9, 0, 0, 0, 1, 0, 0, 5, 1, 0, 0, 5},
       {{0, 0}, {1, 1}, {2, 2}}},
      // Free end gaps: the pairs sit inside both chains.
      {"end gaps",
       3,
       5,
       1.0f,
       {0, 9, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 9, 0},
       {{0, 1}, {1, 2}, {2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlignmentDpBuffers buffers;
    const Pairs got = alignByScores(
        c.n1, c.n2, c.gapOpen,
        [&](std::int32_t i, float* row) {
          for (std::int32_t j = 0; j < c.n2; ++j) row[j] = c.scores[i * c.n2 + j];
        },
        buffers);
    EXPECT_EQ(got, c.pairs);
  }
}

// The score of an alignment as alignByScores counts it: its pairs' scores
// less gapOpen for each gap between consecutive pairs, in either chain.
float alignmentScore(const std::vector<float>& scores, std::int32_t n2, float gapOpen,
                     const Pairs& pairs) {
  float sum = 0.0f;
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    sum += scores[pairs[k].first * n2 + pairs[k].second];
    if (k == 0) continue;
    sum -= gapOpen * static_cast<float>((pairs[k].first > pairs[k - 1].first + 1) +
                                        (pairs[k].second > pairs[k - 1].second + 1));
  }
  return sum;
}

// The best score of all order-preserving alignments, by trying every one.
float bestByEnumeration(const std::vector<float>& scores, std::int32_t n1,
                        std::int32_t n2, float gapOpen, Pairs& pairs) {
  float best = alignmentScore(scores, n2, gapOpen, pairs);
  const std::int32_t i0 = pairs.empty() ? 0 : pairs.back().first + 1;
  const std::int32_t j0 = pairs.empty() ? 0 : pairs.back().second + 1;
  for (std::int32_t i = i0; i < n1; ++i) {
    for (std::int32_t j = j0; j < n2; ++j) {
      pairs.emplace_back(i, j);
      best = std::max(best, bestByEnumeration(scores, n1, n2, gapOpen, pairs));
      pairs.pop_back();
    }
  }
  return best;
}

TEST(alignByScores, ScoresAsWellAsEveryAlignmentTried) {
  // Random scores, some negative, on chains short enough to try every
  // alignment; one chain longer than a vector of 16 lanes.
  const std::pair<std::int32_t, std::int32_t> shapes[] = {{5, 5}, {3, 20}, {20, 3}};
  unsigned state = 12345;
  for (const auto& [n1, n2] : shapes) {
    for (int trial = 0; trial < 4; ++trial) {
      SCOPED_TRACE(std::to_string(n1) + "x" + std::to_string(n2) + " #" +
                   std::to_string(trial));
      std::vector<float> scores(static_cast<std::size_t>(n1 * n2));
      for (float& v : scores) {
        state = state * 1103515245u + 12345u;
        v = static_cast<float>((state >> 8) % 1000) / 500.0f - 0.6f;
      }
      AlignmentDpBuffers buffers;
      const Pairs got = alignByScores(
          n1, n2, 0.6f,
          [&](std::int32_t i, float* row) {
            for (std::int32_t j = 0; j < n2; ++j) row[j] = scores[i * n2 + j];
          },
          buffers);
      expectInOrder(got);
      Pairs none;
      EXPECT_NEAR(alignmentScore(scores, n2, 0.6f, got),
                  bestByEnumeration(scores, n1, n2, 0.6f, none), 1e-4);
    }
  }
}

bool peerInstalled() {
  return std::system("command -v TMalign >/dev/null 2>&1") == 0;
}

// TMalign's TM-score normalised by the second structure.
double peerTm2(const std::string& a, const std::string& b) {
  const std::string command = "TMalign " + a + " " + b + " 2>/dev/null";
  std::FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return NAN;
  char line[512];
  double tm = NAN;
  int seen = 0;
  while (std::fgets(line, sizeof line, p) != nullptr) {
    double v = 0;
    if (std::sscanf(line, "TM-score= %lf", &v) == 1 && ++seen == 2) tm = v;
  }
  pclose(p);
  return tm;
}

// The chain A of a file as TMalign reads its first chain.
std::string chainAFile(const std::string& name, const std::string& dir) {
  const std::string path = dir + "/" + name;
  std::FILE* in = std::fopen(example(name).c_str(), "r");
  std::FILE* out = std::fopen(path.c_str(), "w");
  char line[256];
  while (in != nullptr && out != nullptr &&
         std::fgets(line, sizeof line, in) != nullptr) {
    const std::string s = line;
    if (s.rfind("ATOM", 0) == 0 && s.size() > 21 && s[21] == 'A') std::fputs(line, out);
  }
  if (in != nullptr) std::fclose(in);
  if (out != nullptr) std::fclose(out);
  return path;
}

TEST(alignStructures, TmScoresBesideTMalign) {
  if (!peerInstalled()) GTEST_SKIP() << "TMalign (Debian's tm-align) is not installed";
  // A folder of this run's own: the suite runs once per instruction set, in
  // parallel.
  std::string pattern = ::testing::TempDir() + "tjalign.XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string dir = pattern;
  // Three of one fold and an unrelated protein (1A28). Of one fold the
  // alignments agree to 0.01; against the unrelated one, where both find
  // little, ours may fall short by a few hundredths.
  const char* files[] = {"1hpv_ca.pdb", "4e43_ca.pdb", "1hpv_flap_mirror.pdb",
                         "1a28_ca.pdb"};
  for (const char* first : files) {
    for (const char* second : files) {
      if (std::string(first) == second) continue;
      SCOPED_TRACE(std::string(first) + " " + second);
      const bool related =
          std::string(first) != files[3] && std::string(second) != files[3];
      const double peer = peerTm2(chainAFile(first, dir), chainAFile(second, dir));
      ASSERT_TRUE(std::isfinite(peer));
      EXPECT_GE(aligned(chainA(first), chainA(second)).tm2,
                peer - (related ? 0.01 : 0.05));
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
