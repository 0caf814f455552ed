// Residue pairing by position, residue number and alignment, chain by
// chain; the advice on pairs by position; which profile windows are pieces
// of the chains.
#include "pairing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "profile.h"

using namespace tj;

namespace {

// Three-letter names of the one-letter codes used below.
std::string residueName(char code) {
  static const std::pair<char, const char*> names[] = {
      {'A', "ALA"}, {'R', "ARG"}, {'N', "ASN"}, {'D', "ASP"}, {'C', "CYS"},
      {'Q', "GLN"}, {'E', "GLU"}, {'G', "GLY"}, {'H', "HIS"}, {'I', "ILE"},
      {'L', "LEU"}, {'K', "LYS"}, {'M', "MET"}, {'F', "PHE"}, {'P', "PRO"},
      {'S', "SER"}, {'T', "THR"}, {'W', "TRP"}, {'Y', "TYR"}, {'V', "VAL"}};
  // A linear search is enough for twenty codes. A letter outside the table becomes UNK, so two
  // different unknown letters would count as the same residue type; the sequences below use listed
  // letters only.
  for (const auto& [c, name] : names)
    if (c == code) return name;
  return "UNK";
}

// One residue of a test chain.
struct Res {
  std::string chain;
  long seq;
  char icode;
  char code;
};

// A chain of the sequence, numbered from first, without the numbers left out.
std::vector<Res> chain(const std::string& chainId, const std::string& sequence,
                       long first, const std::set<long>& leftOut = {}) {
  std::vector<Res> r;
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    const long seq = first + static_cast<long>(i);
    // The number follows the place in the sequence, not the residues kept, so leaving one out
    // makes a gap. With first 1 and 3 left out the chain runs 1, 2, 4, 5. The numbers in leftOut
    // must therefore be in the chain's own numbering: a chain that starts at 101 loses its first
    // residue through 101, not 1.
    if (!leftOut.count(seq)) r.push_back({chainId, seq, ' ', sequence[i]});
  }
  return r;
}

std::vector<Res> joined(std::vector<Res> a, const std::vector<Res>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Trace traceOf(const std::vector<Res>& residues) {
  Trace t;
  for (std::size_t i = 0; i < residues.size(); ++i) {
    PointRecord p;
    // The position in the list becomes x, so the points lie one unit apart and no two share a
    // place. The tests here look at residue identities and indices, not at the geometry.
    p.xyz[0] = static_cast<double>(i);
    p.chain = residues[i].chain;
    p.seq = residues[i].seq;
    p.icode = residues[i].icode;
    const std::string name = residueName(residues[i].code);
    p.name = name;
    appendPoint(t, p);
  }
  return t;
}

// The pairs as (chain, number, insertion code) of both residues.
using Named = std::vector<std::pair<std::string, std::string>>;
Named named(const Trace& a, const Trace& b, const Pairing& p) {
  // A blank insertion code is left out of the label, so residue 10 of chain A reads A10 and its
  // insertion A reads A10A. The two stay distinct, which lets a failed comparison show exactly
  // which residue was paired wrongly.
  const auto label = [](const Trace& t, std::size_t i) {
    const ResidueId& r = t.residues[i];
    return r.chain + std::to_string(r.seq) +
           (r.icode == ' ' ? "" : std::string(1, r.icode));
  };
  Named n;
  for (const ResiduePair& q : p.pairs)
    n.emplace_back(label(a, q.first), label(b, q.second));
  return n;
}

// Both sequences have 33 letters, so whole chains of either can be paired by position. The counts
// in the messages expected below follow from this length and the numbers left out; changing a
// sequence means working them out again.
const std::string kSequence = "MKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQ";  // 33 residues
const std::string kOther = "GSHMLEDPVNRWQDCTYPAAGIKLFSEWRTGHN";     // another protein

// Three causes of mismatch are covered. In the first case the numbers missing on the two sides do
// not overlap, so 33 - 3 - 5 = 25 pairs remain. In the second, 9, 10A and 14 have no partner,
// which leaves 10, 10B, 11, 12 and 13: exactly the five pairs that the method needs. In the third,
// the second trace starts at 21 and the pairs must still come out in the order of the first.
TEST(pairTraces, ByResidueNumberPairsTheResiduesBothHave) {
  struct Case {
    const char* name;
    std::vector<Res> first, second;
  } cases[] = {
      {"residues missing on both sides", chain("A", kSequence, 1, {3, 17, 18}),
       chain("B", kSequence, 1, {1, 9, 25, 26, 33})},
      {"insertion codes",
       {{"A", 9, ' ', 'G'},
        {"A", 10, ' ', 'K'},
        {"A", 10, 'A', 'L'},
        {"A", 10, 'B', 'M'},
        {"A", 11, ' ', 'S'},
        {"A", 12, ' ', 'T'},
        {"A", 13, ' ', 'V'}},
       {{"A", 10, ' ', 'K'},
        {"A", 10, 'B', 'M'},
        {"A", 11, ' ', 'S'},
        {"A", 12, ' ', 'T'},
        {"A", 13, ' ', 'V'},
        {"A", 14, ' ', 'W'}}},
      {"numbers out of order on one side", chain("A", kSequence, 1),
       joined(chain("A", kSequence.substr(20), 21),
              chain("A", kSequence.substr(0, 20), 1))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Trace a = traceOf(c.first), b = traceOf(c.second);
    Pairing p;
    ASSERT_EQ(pairTraces(PairingMethod::kResnum, a, b, "a", "b", p), std::nullopt);
    // The common (number, insertion code) keys, in the first trace's order.
    std::set<std::pair<long, char>> inSecond;
    // The key leaves out the chain because each trace has just one, and chain A may have to pair
    // with chain B. For the same reason the label of the second residue can take its chain from
    // the front of the list.
    for (const Res& r : c.second) inSecond.insert({r.seq, r.icode});
    Named expected;
    for (const Res& r : c.first) {
      if (!inSecond.count({r.seq, r.icode})) continue;
      const std::string key =
          std::to_string(r.seq) + (r.icode == ' ' ? "" : std::string(1, r.icode));
      expected.emplace_back(r.chain + key, c.second.front().chain + key);
    }
    EXPECT_EQ(named(a, b, p), expected);
    // Each key present on both sides carries the same letter in these cases, so every pair must
    // count as the same type. A pair shifted by one residue would usually lower the count.
    EXPECT_EQ(p.sameType, p.pairs.size());
  }
}

TEST(pairTraces, AlignmentOfARenumberedCopyPairsAsTheNumbersDid) {
  const Trace original = traceOf(chain("A", kSequence, 1, {12, 13, 30}));
  const Trace other = traceOf(chain("A", kSequence, 1, {1, 2, 20, 21, 22}));
  // This is the second trace again with 100 added to each number, the left-out ones included. Its
  // list positions therefore match those of other, and the right pairs are the same index pairs
  // for both.
  const Trace renumbered = traceOf(chain("A", kSequence, 101, {101, 102, 120, 121, 122}));
  Pairing byNumber, byAlignment, misnumbered;
  ASSERT_EQ(pairTraces(PairingMethod::kResnum, original, other, "a", "b", byNumber),
            std::nullopt);
  ASSERT_EQ(
      pairTraces(PairingMethod::kAlign, original, renumbered, "a", "b", byAlignment),
      std::nullopt);
  // Indices are compared rather than labels, because the labels of the renumbered copy differ by
  // 100 even where the pairing is right.
  const auto positions = [](const Pairing& p) {
    std::vector<std::pair<std::size_t, std::size_t>> v;
    for (const ResiduePair& q : p.pairs) v.emplace_back(q.first, q.second);
    return v;
  };
  EXPECT_EQ(positions(byAlignment), positions(byNumber));
  EXPECT_EQ(byAlignment.identity(), 1.0);
  // By number the renumbered copy has no residue in common.
  const Failure none = pairTraces(PairingMethod::kResnum, original, renumbered, "a.pdb",
                                  "b.pdb", misnumbered);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->message,
            "Sorry: a.pdb (30 residues) and b.pdb (28 residues) have 0 pairs by residue "
            "number, fewer than the 5 needed");
}

TEST(pairTraces, ComplexesPairChainWithChain) {
  // The residues missing lie in different chains of the two complexes: one in the first chain
  // here, two in the second chain there. An offset carried over from one chain to the next would
  // show up as unequal numbers in the loop below.
  const Trace ab = traceOf(joined(chain("A", kSequence, 1, {7}), chain("B", kOther, 1)));
  const Trace cd =
      traceOf(joined(chain("C", kSequence, 1), chain("D", kOther, 1, {2, 3})));
  for (const PairingMethod method : {PairingMethod::kResnum, PairingMethod::kAlign}) {
    SCOPED_TRACE(pairingName(method));
    Pairing p;
    ASSERT_EQ(pairTraces(method, ab, cd, "ab", "cd", p), std::nullopt);
    // The first chains share 32 residues and the second chains 31, 63 pairs in all. This has to be
    // an ASSERT, since the loop would pass without checking anything if there were no pairs.
    ASSERT_EQ(p.pairs.size(), (kSequence.size() - 1) + (kOther.size() - 2));
    EXPECT_EQ(p.sameType, p.pairs.size());
    for (const ResiduePair& q : p.pairs) {
      // Chain A with C, B with D: the numbers agree within each pair of chains.
      EXPECT_EQ(q.chains, ab.residues[q.first].chain == "A" ? 0u : 1u);
      EXPECT_EQ(ab.residues[q.first].seq, cd.residues[q.second].seq);
    }
  }
  // A complex against a single chain.
  const Trace single = traceOf(chain("A", kSequence, 1));
  Pairing p;
  // Chains are matched before residues, so unequal chain counts stop the pairing even though chain
  // A of both has 32 residues in common.
  const Failure mismatch = pairTraces(PairingMethod::kResnum, ab, single, "ab", "a", p);
  ASSERT_TRUE(mismatch.has_value());
  EXPECT_EQ(mismatch->message,
            "Sorry: ab has 2 chains (A,B) and a has 1 (A): -pair resnum pairs chain with "
            "chain");
  // Pairing by position compares the total sizes instead, 32 + 33 = 65 against 33, and so fails
  // with another message.
  const Failure sizes = pairTraces(PairingMethod::kIndex, ab, single, "ab", "a", p);
  ASSERT_TRUE(sizes.has_value());
  EXPECT_EQ(sizes->message, "Sorry: incompatible file sizes (65/33)");
}

// The number of positions whose residues differ, counted on the sequences.
std::size_t differing(const std::vector<Res>& a, const std::vector<Res>& b) {
  std::size_t d = 0;
  // Counting stops at the end of the shorter list. Each comparison adds 1 or 0 to the count.
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    d += a[i].code != b[i].code;
  return d;
}

TEST(indexPairingAdvice, WarnsOnlyWhenAnotherPairingFitsTheNames) {
  // Same length, each missing other residues: misregistered by position.
  const std::vector<Res> left = chain("A", kSequence, 1, {10, 33});
  const std::vector<Res> right = chain("A", kSequence, 1, {1, 20});
  const std::vector<Res> shifted = chain("A", kSequence, 101, {101, 120});
  const std::vector<Res> mutant = [] {
    std::vector<Res> m = chain("A", kSequence, 1);
    // Index 10 is residue 11, a Q that becomes W. The names then differ at this place under the
    // right pairing too, so no other pairing fits better and no advice is due.
    m[10].code = 'W';
    return m;
  }();
  const std::string byPosition = std::to_string(differing(left, right)) + " of 31";
  struct Case {
    const char* name;
    std::vector<Res> first, second;
    std::string advice;
  } cases[] = {
      {"misregistered", left, right,
       "Warning: residue names of a and b differ at " + byPosition +
           " pairs by position but at 0 of 29 pairs by residue number: try -pair resnum"},
      {"misregistered and renumbered", left, shifted,
       "Warning: residue names of a and b differ at " + byPosition +
           " pairs by position but at 0 of 29 pairs by sequence alignment: try -pair "
           "align"},
      {"aligned", chain("A", kSequence, 1), chain("B", kSequence, 1), ""},
      {"aligned, numbered differently", chain("A", kSequence, 1),
       chain("A", kSequence, 7), ""},
      {"a point mutant", chain("A", kSequence, 1), mutant, ""},
      {"another protein", chain("A", kSequence, 1), chain("A", kOther, 1), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Trace a = traceOf(c.first), b = traceOf(c.second);
    Pairing p;
    ASSERT_EQ(pairTraces(PairingMethod::kIndex, a, b, "a", "b", p), std::nullopt);
    // With a pairing given, the advice is a warning about pairs already made. An empty string
    // means that there is nothing to say. It also has to stay empty for another protein, where a
    // poor fit by position is no sign of a better pairing.
    EXPECT_EQ(indexPairingAdvice(&p, a, b, "a", "b"), c.advice);
  }
  // Traces of different lengths get a hint of the pairing that fits, or of
  // the pairings that pair any two chains when none does.
  const Trace longer = traceOf(chain("A", kSequence, 1));
  // Numbers 3 to 32 remain, so 30 pairs by number fit without a difference. The null pairing
  // passed below stands for traces that could not be paired by position, and turns the warning
  // into a hint.
  const Trace shorter = traceOf(chain("A", kSequence, 1, {1, 2, 33}));
  EXPECT_EQ(
      indexPairingAdvice(nullptr, longer, shorter, "a", "b"),
      "Hint: residue names of a and b differ at 0 of 30 pairs by residue number: try "
      "-pair resnum");
  EXPECT_EQ(
      indexPairingAdvice(nullptr, longer, traceOf(chain("A", kOther, 1, {1})), "a", "b"),
      "Hint: residues are paired by position only between traces of one length: try "
      "-pair struct (by structural alignment) or -pair align (by sequence alignment)");
}

TEST(chainWindows, OnlyRunsOfPairsThatFollowEachOther) {
  // Pairs at positions (first, second) in pairs of chains 0 and 1.
  const std::vector<ResiduePair> pairs = {
      {0, 0, 0}, {1, 1, 0},  {2, 2, 0},   {3, 4, 0},  // the second trace skips position 3
      {4, 5, 0}, {5, 6, 0},  {6, 7, 0},   {7, 8, 1},  // a new pair of chains
      {8, 9, 1}, {9, 10, 1}, {11, 11, 1}, {12, 12, 1}};  // the first skips 10
  // There is one flag for each window start, 12 - w + 1 of them: ten for width 3. Start 3 is true
  // because pairs 3, 4 and 5 step together, and start 5 is false because its window reaches pair 7
  // in the next chains. Width 4 fits only the second run, width 5 fits none, and width 13 exceeds
  // the list and must give an empty result.
  struct Case {
    int w;
    std::vector<bool> windows;
  } cases[] = {
      {3, {true, false, false, true, true, false, false, true, false, false}},
      {4, {false, false, false, true, false, false, false, false, false}},
      {5, {false, false, false, false, false, false, false, false}},
      {13, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    EXPECT_EQ(chainWindows(pairs, c.w), c.windows);
  }
}

}  // namespace
