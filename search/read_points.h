// How TJSearch reads its query and its proteins: a structure file (PDB or
// mmCIF, by content) as the selected alpha carbons with their residues,
// anything else as coordinate text.
#ifndef TJ_SEARCH_READ_POINTS_H
#define TJ_SEARCH_READ_POINTS_H

#include <cstdio>
#include <optional>
#include <string>

#include "argstr.h"
#include "problem.h"
#include "read.h"
#include "trace.h"

namespace tj {

/// One input read into whole x y z points; inAngstroms for a structure
/// file, whose distances have a unit (coordinate text has none).
struct ReadTrace {
  Trace trace;
  bool inAngstroms = false;
};

/// Reads one open input into whole x y z points (pdbxyz: coordinate text in
/// fixed 8-column fields); coordinate text is warned about on warnings where
/// it says more than its data.
Failure readPoints(StructureInput& input, const std::string& name, bool pdbxyz,
                   const Selection& selection, bool withResidues, ReadTrace& read,
                   std::FILE* warnings);

/// Opens and reads one protein; reports on err why not.
std::optional<ReadTrace> readProtein(const std::string& name, const SearchSettings& s,
                                     const Selection& selection, bool withResidues,
                                     std::FILE* err);

}  // namespace tj

#endif
