// Alpha-carbon trace of an mmCIF/PDBx file, from its _atom_site loop.
#ifndef TJ_STRUCTURE_MMCIF_H
#define TJ_STRUCTURE_MMCIF_H

#include <cstdio>
#include <optional>
#include <string>

#include "lines.h"
#include "trace.h"

namespace tj {

/// Appends the selected alpha carbons of the mmCIF text to trace, by the
/// same rules as the PDB reader; nullopt on success, else what is wrong
/// (line 0: the file as a whole). name serves the parser's messages.
std::optional<ReadProblem> readMmcif(const std::string& text, const std::string& name,
                                     const Selection& selection, Trace& trace,
                                     std::FILE* warnings, SelectionMiss* miss = nullptr);

}  // namespace tj

#endif
