// Reading a structure: the one way every program, the Python module and the
// calibration turn a name into an alpha-carbon trace. A name is a file or
// standard input ("-"), gzip-compressed or plain (told by the magic bytes);
// its format is told once, by the content: mmCIF, PDB, or coordinate text
// where the caller reads such text; then the selection is read into a
// Trace. Every failure comes back as the one-line Problem to report.
#ifndef TJ_STRUCTURE_READ_H
#define TJ_STRUCTURE_READ_H

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "gzip_members.h"
#include "lines.h"
#include "problem.h"
#include "trace.h"

namespace tj {

/// An open input; closes what it opened. Not copied or moved: the reader
/// holds the stream.
struct StructureInput {
  gzFile gz = nullptr;
  std::unique_ptr<GzipMembers> members;  // a regular gzip file, inflated whole
  int fd = -1;  // the descriptor, for telling whether an output is this file
  LineReader reader;
  std::size_t size = 0;  // bytes of a plain file or of text in memory, else 0
  int openErrno = 0;     // why the input could not be opened
  StructureInput() = default;
  StructureInput(const StructureInput&) = delete;
  StructureInput& operator=(const StructureInput&) = delete;
  ~StructureInput();
};

/// Opens name ("-": standard input) for reading. nullopt, or the problem
/// ("cannot open NAME: reason"), with the reason's errno in openErrno for
/// callers whose message is fixed or who report the reason otherwise.
Failure openStructure(const std::string& name, StructureInput& input);

/// The same over text in memory, which must outlive the input: a structure
/// kept whole by an earlier read, read again for another selection (each
/// model of an ensemble) without opening the file again.
void openStructureText(std::string_view text, StructureInput& input);

enum class InputFormat { kPdb, kMmcif, kText };

/// The format by content: mmCIF when the first data begins "data_", PDB when
/// the first line is a PDB record, plain text otherwise.
InputFormat detectFormat(LineReader& reader);

/// What is done with an input that is neither mmCIF nor begins with a PDB
/// record: read as PDB (so that a file whose first line is no record is
/// still read; one without alpha carbons is "no alpha carbon in NAME"), or
/// read as coordinate text, blank-separated or in fixed 8-column fields.
enum class CoordinateText { kRefused, kBlankSeparated, kFixedColumns };

/// What to read of an input.
struct ReadRequest {
  Selection selection;
  CoordinateText text = CoordinateText::kRefused;
  std::string* whole = nullptr;  // when given, receives a structure file whole
};

/// Reads the request's selection of the open input into trace (its
/// keepResidues as the caller set it; its format as found). Coordinate text,
/// where read, gives the points alone (format kCoordinateText; no residues,
/// chains or unit); data it does not read (the text says more after a blank
/// line or a line of another length) is warned about on warnings, as are
/// the gaps in residue numbers of a structure. nullopt on success. Memory
/// running out (an inflate without memory included) throws
/// OutOfMemoryWhileReading (core/problem.h): it is no problem of the input.
Failure readStructure(StructureInput& input, const std::string& name,
                      const ReadRequest& request, Trace& trace, std::FILE* warnings);

}  // namespace tj

#endif
