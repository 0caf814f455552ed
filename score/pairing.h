// Which residue of one trace is compared with which of the other: by
// position (index), by residue number and insertion code (resnum), by a
// global alignment of the residue sequences (align), or by a structural
// alignment of the alpha carbons (struct). Traces that run over several
// chains are paired chain by chain (the first chain of one with the first
// of the other, and so on), except by structure, which aligns the whole
// traces in their order.
#ifndef TJ_SCORE_PAIRING_H
#define TJ_SCORE_PAIRING_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "problem.h"
#include "trace.h"

namespace tj {

enum class PairingMethod { kIndex, kResnum, kAlign, kStruct };

/// Fewest pairs that pairing by residue number or by an alignment accepts.
constexpr std::size_t kMinPairs = 5;

/// "index", "resnum", "align" or "struct", as -pair names them.
const char* pairingName(PairingMethod method);

/// "by position", "by residue number", "by sequence alignment" or "by
/// structural alignment".
const char* pairingPhrase(PairingMethod method);

/// One residue of each trace, by their 0-based positions (a trace holds
/// fewer than 2^31 points).
struct ResiduePair {
  std::uint32_t first = 0, second = 0;
  std::uint32_t chains = 0;  // which pair of chains (0: the first of both)
};

/// The pairs of two traces, in the order of the chains and, within a pair
/// of chains, of the first trace.
struct Pairing {
  PairingMethod method = PairingMethod::kIndex;
  std::vector<ResiduePair> pairs;
  std::size_t sameType = 0;  // pairs of residues of one kind (sameResidueType)
  // By structure: whether the pairs align the first trace with the mirror
  // image of the second, and their TM-scores (against that image)
  // normalised by the first trace's length and by the second's.
  bool mirror = false;
  double tm1 = 0.0, tm2 = 0.0;
  /// The share of pairs of one kind (the sequence identity of the pairs).
  double identity() const;
};

/// Pairs the traces by method (by their residue keys); a problem naming
/// both files when they cannot be paired so: traces of different lengths
/// (index), different numbers of chains or chains too long to align (resnum,
/// align), traces too long to align (struct), or fewer than kMinPairs pairs.
Failure pairTraces(PairingMethod method, const Trace& first, const Trace& second,
                   const std::string& firstName, const std::string& secondName,
                   Pairing& pairing);

/// What pairTraces finds wrong with pairing the traces by position (their
/// lengths differ), without building the pairs: nothing when they pair.
Failure indexPairingProblem(const Trace& first, const Trace& second);

/// Advice on traces paired by position (byIndex), or of different lengths
/// that cannot be (byIndex null): a warning (or a hint) line when the
/// residue names say that pairing by residue number, else by alignment,
/// fits them far better; empty when none does.
std::string indexPairingAdvice(const Pairing* byIndex, const Trace& first,
                               const Trace& second, const std::string& firstName,
                               const std::string& secondName);

/// The points of one side of the pairs (0: the first trace), in pair order.
std::vector<double> pairedPoints(const Trace& trace,
                                 const std::vector<ResiduePair>& pairs, int side);

/// The pairs as a table: each residue (chain, number, insertion code, name)
/// and its 1-based position in its trace.
void writePairsTsv(std::FILE* out, const Trace& first, const Trace& second,
                   const Pairing& pairing);

}  // namespace tj

#endif
