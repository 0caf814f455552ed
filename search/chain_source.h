// What a scan reads its chains from: a list of items (a protein file, or the
// chains of one entry of a trace database), each loaded on its own by one
// thread of the scan into the chains it holds. Files and databases feed the
// same scan through this, so that both give the same rows.
#ifndef TJ_SEARCH_CHAIN_SOURCE_H
#define TJ_SEARCH_CHAIN_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "problem.h"
#include "trace.h"

namespace tj {

/// Residue identities as a trace database holds them: the residue name of
/// each point as its place in the database's table of names, and the
/// numbering as runs of consecutive numbers (point runStart[k] has number
/// runSeq[k] and insertion code runIcode[k]; each later point of the run has
/// the next number and no insertion code).
struct CompactResidues {
  const std::vector<std::string>* names = nullptr;  // the database's residue names
  std::vector<std::uint16_t> nameOf;                // per point
  std::vector<std::uint32_t> runStart;
  std::vector<std::int64_t> runSeq;
  std::vector<char> runIcode;
};

/// One chain of one model as a scan takes it: its points, its chain and
/// model ("-" and 0 for coordinate text, which has neither), whether its
/// coordinates are in angstroms (then windows over chain breaks are
/// looked for), and its residues as a file gives them or as a database
/// holds them (neither for coordinate text).
struct ScanChain {
  std::size_t name = 0;  // the protein its hits carry: a place in the source's names
  std::vector<double> xyz;
  std::string chain = "-";
  int model = 0;
  bool inAngstroms = false;
  std::vector<ResidueId> residues;
  CompactResidues compact;
};

/// The label of a chain's point (chain:NAMEnumber, as residueLabel makes
/// it), or "-" when the chain has no residues.
std::string pointLabel(const ScanChain& chain, std::int32_t point);

/// The chains of one item; someSkipped when a protein of it was reported
/// and left out (the others were read).
struct ItemChains {
  std::vector<ScanChain> chains;
  bool someSkipped = false;
};

/// What loading one item gave: its chains, or nothing after a message on
/// the scan's error stream (the scan goes on without it, and ends with
/// status 255). A damaged source, which ends the whole scan before any row,
/// is the load's problem instead.
enum class LoadOutcome { kRead, kSkipped };

/// A source of chains: the protein names hits are ranked and printed by, the
/// number of items, and how one item is loaded (called from several threads
/// at once; messages go to err).
struct ChainSource {
  std::vector<std::string> names;
  std::size_t items = 0;
  std::function<Result<LoadOutcome>(std::size_t item, ItemChains& out, std::FILE* err)>
      load;
};

}  // namespace tj

#endif
