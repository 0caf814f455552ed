// Alpha-carbon trace of an mmCIF/PDBx file, from its _atom_site loop, read
// as a stream: the text passes once through a CIF tokenizer in blocks and
// only the trace is kept.
#ifndef TJ_STRUCTURE_MMCIF_H
#define TJ_STRUCTURE_MMCIF_H

#include <cstdio>
#include <optional>
#include <string>

#include "lines.h"
#include "trace.h"

namespace tj {

/// Appends the selected alpha carbons of the mmCIF input to trace, by the
/// same rules as the PDB reader; nullopt on success, else what is wrong
/// (line 0: the file as a whole). The whole input is read, so that a file
/// that is no valid CIF is rejected wherever its fault is; warnings are
/// written only when it is valid.
std::optional<ReadProblem> readMmcif(LineReader& reader, const Selection& selection,
                                     Trace& trace, std::FILE* warnings,
                                     SelectionMiss* miss = nullptr);

/// The same for mmCIF text in memory; name is kept for the messages of
/// the callers that print them.
std::optional<ReadProblem> readMmcif(const std::string& text, const std::string& name,
                                     const Selection& selection, Trace& trace,
                                     std::FILE* warnings, SelectionMiss* miss = nullptr);

}  // namespace tj

#endif
