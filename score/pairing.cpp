// Residue pairing. A trace's chains are its runs of points of one chain
// identifier; pairing by residue number or by alignment pairs the k-th run
// of one trace with the k-th of the other.
#include "pairing.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "alignment.h"
#include "amino_acids.h"
#include "structural_alignment.h"
#include "tsv.h"

namespace tj {

namespace {

// Most cells an alignment made only to advise on the pairing may fill, so
// that the advice stays cheap beside reading the files.
constexpr std::size_t kAdviceCells = 4'000'000;

// Points [begin, end) of one chain of a trace.
struct Run {
  std::size_t begin = 0, end = 0;
  std::size_t size() const { return end - begin; }
};

// The length of a trace is its number of keys; xyz holds three values for each of them.
std::size_t pointCount(const Trace& t) {
  return t.keys.size();
}

// A run ends wherever the chain of a key differs from that of the key before, so a chain that
// comes back later opens a second run: chains A A B A give [0,2), [2,3) and [3,4). An empty trace
// has no runs.
std::vector<Run> chainRuns(const Trace& t) {
  const std::size_t n = t.keys.size();
  std::vector<Run> runs;
  for (std::size_t i = 0; i < n; ++i) {
    if (i == 0 || t.keys[i].chain != t.keys[i - 1].chain) {
      // Each run is opened as if it reached the end of the trace and is cut short when the next
      // one starts, so the last run needs no closing step.
      if (!runs.empty()) runs.back().end = i;
      runs.push_back({i, n});
    }
  }
  return runs;
}

// The run must not be empty, since its first point supplies the chain. Keys hold an index into
// t.chains, not the identifier itself.
const std::string& runChain(const Trace& t, Run r) {
  return t.chains[t.keys[r.begin].chain];
}

// Identifiers stand in run order, and one that labels two runs appears twice, as in "A,B,A".
std::string runChains(const Trace& t, const std::vector<Run>& runs) {
  std::string chains;
  for (const Run& r : runs) chains += (chains.empty() ? "" : ",") + runChain(t, r);
  return chains;
}

ResiduePair pairOf(std::size_t first, std::size_t second, std::size_t chains) {
  return {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(second),
          static_cast<std::uint32_t>(chains)};
}

// Position i with position i; a new pair of chains wherever either trace
// begins a new chain.
void pairByIndex(const Trace& a, const Trace& b, std::vector<ResiduePair>& pairs) {
  const std::size_t n = std::min(a.keys.size(), b.keys.size());
  pairs.reserve(n);
  std::size_t chains = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // A change in either trace counts, and changes in both at the same position count once. Chains
    // A A B B against A A A B number the pairs 0, 0, 1, 2.
    if (i > 0 && (a.keys[i].chain != a.keys[i - 1].chain ||
                  b.keys[i].chain != b.keys[i - 1].chain)) {
      ++chains;
    }
    pairs.push_back(pairOf(i, i, chains));
  }
}

// The residues of equal number and insertion code; where a number repeats
// within a chain, its occurrences pair in order.
void pairByNumber(const Trace& a, Run ra, const Trace& b, Run rb, std::size_t chains,
                  std::vector<ResiduePair>& pairs) {
  using Key = std::tuple<long, char, std::size_t>;  // number, insertion code, position
  // The position comes last in the key, so residues with the same number and insertion code stay
  // in file order after sorting, and the merge can recover where each one came from.
  const auto keys = [](const Trace& t, Run r) {
    std::vector<Key> k;
    k.reserve(r.size());
    for (std::size_t i = r.begin; i < r.end; ++i)
      k.emplace_back(t.keys[i].seq, t.keys[i].icode, i);
    std::sort(k.begin(), k.end());
    return k;
  };
  const std::vector<Key> ka = keys(a, ra), kb = keys(b, rb);
  // Pairs of earlier chains are already in the vector; remembering where this chain begins keeps
  // the final sort away from them.
  const std::size_t from = pairs.size();
  std::size_t i = 0, j = 0;
  // Merges the two sorted lists, passing over residues found in only one. Numbers 5, 6, 6 against
  // 6, 7 give a single pair: 5 is skipped, the first 6 pairs, and the second 6 is left over
  // because the other 6 is used up.
  while (i < ka.size() && j < kb.size()) {
    // The comparison leaves the position out, since equal residues usually sit at different
    // positions in the two traces.
    const auto ki = std::tie(std::get<0>(ka[i]), std::get<1>(ka[i]));
    const auto kj = std::tie(std::get<0>(kb[j]), std::get<1>(kb[j]));
    if (ki < kj) {
      ++i;
    } else if (kj < ki) {
      ++j;
    } else {
      pairs.push_back(pairOf(std::get<2>(ka[i]), std::get<2>(kb[j]), chains));
      ++i, ++j;
    }
  }
  // The merge yields pairs in number order, which differs from file order when a chain's numbers
  // do not ascend. Sorting by the first position restores the order that Pairing promises; no
  // first position occurs twice here, so there are no ties.
  std::sort(pairs.begin() + static_cast<std::ptrdiff_t>(from), pairs.end(),
            [](const ResiduePair& p, const ResiduePair& q) { return p.first < q.first; });
}

std::string sequence(const Trace& t, Run r) {
  std::string s;
  s.reserve(r.size());
  for (std::size_t i = r.begin; i < r.end; ++i) s += t.keys[i].code;
  return s;
}

void pairByAlignment(const Trace& a, Run ra, const Trace& b, Run rb, std::size_t chains,
                     std::vector<ResiduePair>& pairs) {
  // The alignment sees only the two runs' sequences and counts from their starts, so each run's
  // begin is added to get positions in the whole trace.
  for (const auto& [i, j] : alignSequences(sequence(a, ra), sequence(b, rb)))
    pairs.push_back(pairOf(ra.begin + i, rb.begin + j, chains));
}

// The structural alignment of the whole traces; a new pair of chains
// wherever either trace's chain changes between consecutive pairs.
void pairByStructure(const Trace& a, const Trace& b, Pairing& pairing) {
  StructuralAlignment found =
      alignStructures(a.xyz.data(), static_cast<std::int32_t>(pointCount(a)),
                      b.xyz.data(), static_cast<std::int32_t>(pointCount(b)));
  pairing.mirror = found.mirror;
  pairing.tm1 = found.tm1;
  pairing.tm2 = found.tm2;
  pairing.pairs.reserve(found.pairs.size());
  std::size_t chains = 0;
  for (std::size_t k = 0; k < found.pairs.size(); ++k) {
    const auto [i, j] = found.pairs[k];
    // The comparison is with the previous pair, not the previous residue, so a chain in which
    // nothing was paired adds no number of its own: going from chain A straight to C raises the
    // count by one.
    if (k > 0) {
      const auto [pi, pj] = found.pairs[k - 1];
      if (a.keys[i].chain != a.keys[pi].chain || b.keys[j].chain != b.keys[pj].chain)
        ++chains;
    }
    pairing.pairs.push_back(pairOf(i, j, chains));
  }
}

std::size_t sameTypeCount(const Trace& a, const Trace& b,
                          const std::vector<ResiduePair>& pairs) {
  std::size_t same = 0;
  for (const ResiduePair& p : pairs)
    same += sameResidueType(a.keys[p.first], b.keys[p.second]);
  return same;
}

// Why the traces cannot be paired by method, if they cannot.
enum class Obstacle { kNone, kLengths, kChainCounts, kTooLong, kTracesTooLong };

// Pairs by method, unless an obstacle stands in the way; an alignment
// fills at most maxCells cells per pair of chains.
Obstacle tryPairing(PairingMethod method, const Trace& a, const Trace& b,
                    std::size_t maxCells, Pairing& pairing,
                    std::size_t* tooLong = nullptr) {
  // Clearing first means nothing of an earlier attempt survives. After an obstacle the result is
  // not usable as a pairing: kTooLong, for one, can leave the pairs of earlier chains in place
  // with sameType still 0.
  pairing = Pairing{};
  pairing.method = method;
  if (method == PairingMethod::kIndex) {
    if (pointCount(a) != pointCount(b)) return Obstacle::kLengths;
    pairByIndex(a, b, pairing.pairs);
  } else if (method == PairingMethod::kStruct) {
    // The limit applies to the whole traces here, because the structural alignment does not go
    // chain by chain.
    if (pointCount(a) * pointCount(b) > maxCells) return Obstacle::kTracesTooLong;
    pairByStructure(a, b, pairing);
  } else {
    const std::vector<Run> ra = chainRuns(a), rb = chainRuns(b);
    if (ra.size() != rb.size()) return Obstacle::kChainCounts;
    // Runs are matched by their order, whatever their identifiers, and k becomes the chains number
    // of their pairs.
    for (std::size_t k = 0; k < ra.size(); ++k) {
      if (method == PairingMethod::kResnum) {
        pairByNumber(a, ra[k], b, rb[k], k, pairing.pairs);
      } else if (ra[k].size() * rb[k].size() > maxCells) {
        if (tooLong != nullptr) *tooLong = k;
        return Obstacle::kTooLong;
      } else {
        pairByAlignment(a, ra[k], b, rb[k], k, pairing.pairs);
      }
    }
  }
  // Counted once over the finished list, so the count covers the pairs of all chains whatever the
  // method.
  pairing.sameType = sameTypeCount(a, b, pairing.pairs);
  return Obstacle::kNone;
}

// The pairing fits the residue names: enough pairs, at least nine in ten
// of one kind.
bool namesFit(const Pairing& p) {
  // Whole-number arithmetic avoids rounding: of 20 pairs, 2 may differ (20 <= 20) but 3 may not
  // (30 > 20). The minimum also keeps out an empty pairing, which would pass the second test as 0
  // <= 0.
  return p.pairs.size() >= kMinPairs &&
         10 * (p.pairs.size() - p.sameType) <= p.pairs.size();
}

}  // namespace

const char* pairingName(PairingMethod method) {
  switch (method) {
    case PairingMethod::kIndex:
      return "index";
    case PairingMethod::kResnum:
      return "resnum";
    case PairingMethod::kAlign:
      return "align";
    case PairingMethod::kStruct:
      return "struct";
  }
  return "";
}

const char* pairingPhrase(PairingMethod method) {
  switch (method) {
    case PairingMethod::kIndex:
      return "by position";
    case PairingMethod::kResnum:
      return "by residue number";
    case PairingMethod::kAlign:
      return "by sequence alignment";
    case PairingMethod::kStruct:
      return "by structural alignment";
  }
  return "";
}

double Pairing::identity() const {
  // Without pairs the division would be 0/0, so the identity is defined as 0. With 9 of 12 pairs
  // of one kind it is 0.75.
  return pairs.empty()
             ? 0.0
             : static_cast<double>(sameType) / static_cast<double>(pairs.size());
}

Failure indexPairingProblem(const Trace& first, const Trace& second) {
  if (pointCount(first) == pointCount(second)) return std::nullopt;
  return sorryf("incompatible file sizes (%zu/%zu)", pointCount(first),
                pointCount(second));
}

Failure pairTraces(PairingMethod method, const Trace& first, const Trace& second,
                   const std::string& firstName, const std::string& secondName,
                   Pairing& pairing) {
  std::size_t tooLong = 0;
  switch (tryPairing(method, first, second, kMaxAlignmentCells, pairing, &tooLong)) {
    case Obstacle::kNone:
      break;
    case Obstacle::kLengths:
      return indexPairingProblem(first, second);
    case Obstacle::kChainCounts: {
      // tryPairing reports only the kind of obstacle, so the runs are found again for the message.
      const std::vector<Run> ra = chainRuns(first), rb = chainRuns(second);
      return sorryf(
          "%s has %zu chains (%s) and %s has %zu (%s): -pair %s pairs chain "
          "with chain",
          firstName.c_str(), ra.size(), runChains(first, ra).c_str(), secondName.c_str(),
          rb.size(), runChains(second, rb).c_str(), pairingName(method));
    }
    case Obstacle::kTooLong: {
      // tooLong indexes the runs of both traces, and chainRuns gives the same runs again for the
      // same trace. The runs are copied because the vectors they come from are gone after this
      // statement.
      const Run ra = chainRuns(first)[tooLong], rb = chainRuns(second)[tooLong];
      return sorryf(
          "chain %s of %s and chain %s of %s, of %zu and %zu residues, are too long to "
          "align: at most %zu residue pairs; try -pair resnum",
          runChain(first, ra).c_str(), firstName.c_str(), runChain(second, rb).c_str(),
          secondName.c_str(), ra.size(), rb.size(), kMaxAlignmentCells);
    }
    case Obstacle::kTracesTooLong:
      return sorryf(
          "%s and %s, of %zu and %zu residues, are too long to align by structure: at "
          "most %zu residue pairs",
          firstName.c_str(), secondName.c_str(), pointCount(first), pointCount(second),
          kMaxAlignmentCells);
  }
  // Pairing by position is exempt from the minimum, so short traces of equal length pass here.
  if (method != PairingMethod::kIndex && pairing.pairs.size() < kMinPairs) {
    return sorryf(
        "%s (%zu residues) and %s (%zu residues) have %zu pairs %s, fewer than "
        "the %zu needed",
        firstName.c_str(), pointCount(first), secondName.c_str(), pointCount(second),
        pairing.pairs.size(), pairingPhrase(method), kMinPairs);
  }
  return std::nullopt;
}

std::string indexPairingAdvice(const Pairing* byIndex, const Trace& first,
                               const Trace& second, const std::string& firstName,
                               const std::string& secondName) {
  // Pairs by position nearly all of one kind need no other pairing.
  if (byIndex != nullptr &&
      10 * (byIndex->pairs.size() - byIndex->sameType) < byIndex->pairs.size()) {
    // The test is strict: of 50 pairs, 4 differing end the matter here (40 < 50), while 5 go on to
    // the other methods, as does an empty pairing.
    return "";
  }
  // The order sets the preference: once residue numbers fit, the alignment is not tried, even if
  // it would match more residues.
  for (const PairingMethod method : {PairingMethod::kResnum, PairingMethod::kAlign}) {
    Pairing other;
    // Any obstacle, including an alignment beyond kAdviceCells (2000 by 2000 residues just fits),
    // merely drops the method. Against an existing pairing by position, the other must also have
    // strictly more pairs of one kind.
    if (tryPairing(method, first, second, kAdviceCells, other) != Obstacle::kNone ||
        !namesFit(other) || (byIndex != nullptr && other.sameType <= byIndex->sameType)) {
      continue;
    }
    const std::string names = "residue names of " + firstName + " and " + secondName;
    const std::string now = std::to_string(other.pairs.size() - other.sameType) + " of " +
                            std::to_string(other.pairs.size()) + " pairs " +
                            pairingPhrase(method) + ": try -pair " + pairingName(method);
    // Without a pairing by position there is no count to compare with, so the line gives only the
    // other method's figures.
    if (byIndex == nullptr) return "Hint: " + names + " differ at " + now;
    return "Warning: " + names + " differ at " +
           std::to_string(byIndex->pairs.size() - byIndex->sameType) + " of " +
           std::to_string(byIndex->pairs.size()) + " pairs by position but at " + now;
  }
  // Of different lengths, and neither numbers nor sequences fit: the pairings
  // that pair residues of any two chains.
  if (byIndex == nullptr) {
    return "Hint: residues are paired by position only between traces of one length: try "
           "-pair struct (by structural alignment) or -pair align (by sequence "
           "alignment)";
  }
  return "";
}

std::vector<double> pairedPoints(const Trace& trace,
                                 const std::vector<ResiduePair>& pairs, int side) {
  std::vector<double> xyz;
  xyz.reserve(3 * pairs.size());
  for (const ResiduePair& p : pairs) {
    // Any side other than 0 selects the second trace, so the trace passed in must be the one that
    // side refers to.
    const std::size_t i = side == 0 ? p.first : p.second;
    // Point i occupies values 3i to 3i + 2, so position 4 copies values 12 to 14.
    xyz.insert(xyz.end(), trace.xyz.begin() + static_cast<std::ptrdiff_t>(3 * i),
               trace.xyz.begin() + static_cast<std::ptrdiff_t>(3 * i + 3));
  }
  return xyz;
}

void writePairsTsv(std::FILE* out, const Trace& first, const Trace& second,
                   const Pairing& pairing) {
  std::fprintf(
      out,
      "chain1\tnumber1\ticode1\tname1\tposition1\tchain2\tnumber2\ticode2\tname2\t"
      "position2\n");
  const auto residue = [&](const Trace& t, std::size_t i) {
    const ResidueId& r = t.residues[i];
    // A blank insertion code is written as "-" so that its column is visibly filled.
    const std::string icode = r.icode == ' ' ? "-" : std::string(1, r.icode);
    std::fprintf(out, "%s\t%ld\t%s\t%s\t%zu", tsvField(r.chain).c_str(), r.seq,
                 tsvField(icode).c_str(), tsvField(r.name).c_str(), i + 1);
  };
  // Each residue call writes five columns without a closing tab; the tab between the two calls and
  // the newline after them complete the ten columns of the header.
  for (const ResiduePair& p : pairing.pairs) {
    residue(first, p.first);
    std::fputc('\t', out);
    residue(second, p.second);
    std::fputc('\n', out);
  }
}

}  // namespace tj
