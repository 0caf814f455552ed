// Alpha-carbon trace of a PDB-format file: by default the first chain of the
// first model, or a chosen chain and model.
#ifndef TJ_STRUCTURE_PDB_H
#define TJ_STRUCTURE_PDB_H

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "lines.h"
#include "trace.h"

namespace tj {

/// Sets reader up for PDB records: a record needs 80 columns, so of a line
/// longer than 64 KiB only the first 64 KiB are kept and the rest is passed
/// over, which bounds memory on any input. readPDB reads its lines as the
/// reader is set; the structure input sets it so for every PDB file.
void cutPdbLines(LineReader& reader);

/// Appends the selected alpha carbons, in file order, to trace; nullopt on
/// success, else the bad record or failed read. Writes "there is a gap" to
/// warnings where residue numbers skip. miss, when given, receives the
/// chains of the selected model and the models of the file.
std::optional<ReadProblem> readPDB(LineReader& reader, const Selection& selection,
                                   Trace& trace, std::FILE* warnings,
                                   SelectionMiss* miss = nullptr);

/// True for a line that is the record of an alpha carbon by the rule of
/// alpha_carbon.h, its fields read from their PDB columns.
bool isAlphaCarbonRecord(std::string_view line, bool hetatm);

/// The serial of a MODEL record as the reader reads it, or nothing for a line
/// of another record.
std::optional<long> modelRecordSerial(std::string_view line);

/// Each MODEL record of a PDB text: its serial and the offset of its line.
std::vector<std::pair<long, std::size_t>> modelRecordStarts(std::string_view text);

/// The first chain's coordinates only, from an open C stream.
std::optional<ReadProblem> readPDB(std::FILE* file, std::vector<double>& coordinates,
                                   std::FILE* warnings = stderr);

}  // namespace tj

#endif
