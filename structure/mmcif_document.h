// Alpha-carbon trace of an mmCIF/PDBx file through a whole parsed CIF
// document (gemmi's CIF parser): the reference of the streaming reader in
// mmcif.h, which must give the same trace for every file this one reads
// and an error for every file it rejects. Holds the text and the document
// in memory: for tests and comparisons, not for the programs' input.
#ifndef TJ_STRUCTURE_MMCIF_DOCUMENT_H
#define TJ_STRUCTURE_MMCIF_DOCUMENT_H

#include <cstdio>
#include <optional>
#include <string>

#include "lines.h"
#include "trace.h"

namespace tj {

/// The selected alpha carbons of the mmCIF text, appended to trace by the
/// rules of readMmcif; nullopt on success, else what is wrong.
std::optional<ReadProblem> readMmcifDocument(const std::string& text,
                                             const std::string& name,
                                             const Selection& selection, Trace& trace,
                                             std::FILE* warnings,
                                             SelectionMiss* miss = nullptr);

}  // namespace tj

#endif
