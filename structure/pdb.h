// Alpha-carbon trace of a PDB-format file: by default the first chain of the
// first model, or a chosen chain and model.
#ifndef TJ_STRUCTURE_PDB_H
#define TJ_STRUCTURE_PDB_H

#include <cstdio>
#include <optional>
#include <vector>

#include "lines.h"
#include "trace.h"

namespace tj {

/// Appends the selected alpha carbons, in file order, to trace; nullopt on
/// success, else the bad record or failed read. Writes "there is a gap" to
/// warnings where residue numbers skip. miss, when given, receives the
/// chains of the selected model and the models of the file.
std::optional<ReadProblem> readPDB(LineReader& reader, const Selection& selection,
                                   Trace& trace, std::FILE* warnings,
                                   SelectionMiss* miss = nullptr);

/// The first chain's coordinates only, from an open C stream.
std::optional<ReadProblem> readPDB(std::FILE* file, std::vector<double>& coordinates,
                                   std::FILE* warnings = stderr);

}  // namespace tj

#endif
