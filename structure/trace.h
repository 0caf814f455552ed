// The alpha-carbon trace of one structure, with each point's residue.
#ifndef TJ_STRUCTURE_TRACE_H
#define TJ_STRUCTURE_TRACE_H

#include <string>
#include <vector>

#include "coords.h"

namespace tj {

/// Highest model number a selection may name.
constexpr long kMaxModel = 999999999;

/// Which part of a structure to take: a chain (empty: the first chain as the
/// file gives it) of a model (0: the first model).
struct Selection {
  std::string chain;
  int model = 0;
};

/// Residue of one trace point, as the file names it.
struct ResidueId {
  std::string chain;
  long seq = 0;
  char icode = ' ';
  std::string name;
};

enum class StructureFormat { kPdb, kMmcif };

/// Points x y z in order, and (when keepResidues) one residue identity per
/// point; callers that need no identities save their memory on big files.
struct Trace {
  std::vector<double> xyz;
  std::vector<ResidueId> residues;
  bool keepResidues = true;
  StructureFormat format = StructureFormat::kPdb;
};

/// The trace's points in the layout the numerical core takes.
inline CoordinateSet coordinateSet(const Trace& trace) {
  return CoordinateSet{trace.xyz.data(), static_cast<std::int32_t>(trace.xyz.size() / 3)};
}

/// What a selection could not find: the chains and models the file has.
struct SelectionMiss {
  std::vector<std::string> chains;  // in the selected (or first) model
  std::vector<int> models;
};

/// A residue as "chain:NAMEseq[icode]", e.g. "A:GLY12A".
std::string residueLabel(const ResidueId& r);

}  // namespace tj

#endif
