// Alpha-carbon trace of the first chain of a PDB-format file.
#ifndef TJ_SCORE_PDB_H
#define TJ_SCORE_PDB_H

#include <cstdio>
#include <optional>
#include <vector>

#include "lines.h"

/// Appends the x y z of every alpha carbon of the first chain, in file order,
/// to coordinates; nullopt on success, else the bad record or failed read.
/// Writes "there is a gap" to warnings where residue numbers skip.
std::optional<ReadProblem> readPDB(std::FILE* file, std::vector<double>& coordinates,
                                   std::FILE* warnings = stderr);

#endif
