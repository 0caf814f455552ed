// PDB alpha-carbon reader. Accepted: the alpha carbons of the one rule
// (alpha_carbon.h) among ATOM and HETATM records, told by the atom name
// (columns 13-16), alternate location (17), residue name (18-20) and element
// (77-78); coordinates in columns 31-54. Without a selection, reading
// ends at the first TER, END or ENDMDL after the first alpha carbon, so
// only the first chain of the first model is kept; such records before it
// (other chains, empty models) are passed over. With chosen chains or a
// model, the alpha carbons of those chains (or the first chain) within that
// model (or the first) are kept, the chains in the order listed; with every
// chain asked for, all chains of the model (or of every model) in file order.
#include "pdb.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "alpha_carbon.h"
#include "numbers.h"

namespace tj {

namespace {

constexpr std::size_t kNameColumn = 12;     // atom name, columns 13-16
constexpr std::size_t kAltLocColumn = 16;   // alternate location, column 17
constexpr std::size_t kResNameColumn = 17;  // residue name, columns 18-20
constexpr std::size_t kChainColumn = 21;    // chain identifier, column 22
constexpr std::size_t kResSeqColumn = 22;   // residue number, columns 23-26
constexpr std::size_t kICodeColumn = 26;    // insertion code, column 27
constexpr std::size_t kXColumn = 30;        // x, y, z in columns 31-54
constexpr std::size_t kCoordWidth = 8;
constexpr std::size_t kCoordEnd = kXColumn + 3 * kCoordWidth;
constexpr std::size_t kModelSerialColumn = 10;  // MODEL serial, columns 11-14
constexpr std::size_t kElementColumn = 76;      // element symbol, columns 77-78
// The part of a longer line kept (cutPdbLines).
constexpr std::size_t kLineKept = std::size_t{1} << 16;

// Columns [pos, pos + len) of a line, fewer or none where the line is short.
std::string_view columns(std::string_view line, std::size_t pos, std::size_t len) {
  return pos < line.size() ? line.substr(pos, len) : std::string_view();
}

// True for the record of an alpha carbon (alpha_carbon.h).
bool isAlphaCarbonRecord(std::string_view line, bool hetatm) {
  if (line.size() <= kNameColumn) return false;
  AtomSite atom;
  if (line.substr(0, 4) == "ATOM") {
    atom.record = AtomRecord::kAtom;
  } else if (line.substr(0, 6) == "HETATM") {
    atom.record = AtomRecord::kHetatm;
  } else {
    return false;
  }
  atom.atomName = trimBlanks(line.substr(kNameColumn, 4));
  const char altLoc = line.size() > kAltLocColumn ? line[kAltLocColumn] : ' ';
  atom.altLoc = altLoc == ' ' ? std::string_view() : line.substr(kAltLocColumn, 1);
  atom.resName = trimBlanks(columns(line, kResNameColumn, 3));
  atom.element = trimBlanks(columns(line, kElementColumn, 2));
  return isAlphaCarbon(atom, hetatm);
}

std::string_view chainOf(std::string_view line) {
  return line.size() > kChainColumn ? line.substr(kChainColumn, 1) : " ";
}

// The point and residue of an alpha-carbon record, or the problem with it.
std::optional<ReadProblem> cutRecord(std::string_view line, long lineNumber,
                                     PointRecord& point) {
  if (line.size() < kCoordEnd) {
    return ReadProblem{lineNumber,
                       "alpha-carbon record has " + std::to_string(line.size()) +
                           " characters, its coordinates need 54",
                       0};
  }
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t at = kXColumn + k * kCoordWidth;
    const std::string_view field = line.substr(at, kCoordWidth);
    if (!parseFiniteDouble(trimBlanks(field), point.xyz[k])) {
      return ReadProblem{lineNumber,
                         "columns " + std::to_string(at + 1) + "-" +
                             std::to_string(at + kCoordWidth) + " hold no number: \"" +
                             std::string(field) + "\"",
                         0};
    }
  }
  point.seq = leadingInteger(line.substr(kResSeqColumn, 4));
  point.chain = chainOf(line);
  point.icode = line[kICodeColumn];
  point.name = trimBlanks(line.substr(kResNameColumn, 3));
  return std::nullopt;
}

// Notes the chain of an ATOM record for the list of chains, looking the list
// up only when the chain differs from the previous record's.
void noteChain(SelectionMiss* miss, std::string_view line, char& last) {
  if (miss == nullptr) return;
  const char chain = line.size() > kChainColumn ? line[kChainColumn] : ' ';
  if (chain == last && !miss->chains.empty()) return;
  last = chain;
  const std::string id(1, chain);
  if (std::find(miss->chains.begin(), miss->chains.end(), id) == miss->chains.end()) {
    miss->chains.push_back(id);
  }
}

}  // namespace

void cutPdbLines(LineReader& reader) {
  reader.cutLongLines = true;
  reader.maxLine = std::min(reader.maxLine, kLineKept);
}

std::optional<ReadProblem> readPDB(LineReader& reader, const Selection& selection,
                                   Trace& trace, std::FILE* warnings,
                                   SelectionMiss* miss) {
  trace.format = StructureFormat::kPdb;
  const bool listing = !selection.chains.empty();
  const bool everyChain = listing || selection.allChains;
  const bool selecting = everyChain || selection.model > 0 || selection.allModels;
  std::string_view line;
  bool started = false;  // an alpha carbon has been kept
  bool done = false;     // the selected part is over; only listing goes on
  // The last residue number of each chain of the trace, for the gap
  // warning, and the listed chain of each point kept.
  std::vector<long> lastResSeq;
  std::vector<int> listed;
  // Before any MODEL record the records belong to the first model.
  int modelsOpened = 0;
  int model = 1;
  bool inModel = selection.model <= 1 || selection.allModels;
  char lastChain = 0;
  long atomRecords = 0;  // ATOM and HETATM records of the current model
  for (;;) {
    const LineStatus status = nextLine(reader, line);
    if (status == LineStatus::kError) return ReadProblem{0, "", reader.readErrno};
    if (status == LineStatus::kEnd) break;
    const std::string_view tag = line.substr(0, 3);
    if (!line.empty() && line[0] == 'M' && line.substr(0, 6) == "MODEL ") {
      // The serial belongs in columns 11-14; some programs write it right
      // after the record name ("MODEL 1"), which is read too.
      std::string_view serial = columns(line, kModelSerialColumn, 4);
      if (trimBlanks(serial).empty()) serial = line.substr(6);
      ++modelsOpened;
      const int number = selection.modelsByOrder
                             ? modelsOpened
                             : static_cast<int>(leadingInteger(serial));
      if (miss != nullptr) miss->models.push_back(number);
      model = number;
      atomRecords = 0;
      inModel = selection.allModels ||
                (selection.model > 0 ? number == selection.model : modelsOpened == 1);
      continue;
    }
    if (!selecting) {
      // The first chain: TER, END or ENDMDL after the first alpha carbon.
      if (started && (tag == "TER" || tag == "END")) break;
    } else if (tag == "END") {
      // ENDMDL closes the selected model (with every model taken, the
      // next MODEL opens another); END closes the file.
      if (inModel && !selection.allModels) done = true;
      inModel = false;
      if (line.substr(0, 6) != "ENDMDL") break;
      continue;
    } else if (tag == "TER" && !everyChain && started) {
      done = true;  // the first chain of the chosen model is complete
    }
    if (selecting && (!inModel || done)) {
      if (inModel && line.substr(0, 4) == "ATOM") noteChain(miss, line, lastChain);
      continue;
    }
    if (line.substr(0, 4) == "ATOM") noteChain(miss, line, lastChain);
    const long atom = atomRecords;
    if (line.substr(0, 4) == "ATOM" || line.substr(0, 6) == "HETATM") {
      ++atomRecords;
      if (inModel) trace.modelAtoms = std::max(trace.modelAtoms, atomRecords);
    }
    if (!isAlphaCarbonRecord(line, selection.hetatm)) continue;
    const int k = listedChain(selection, chainOf(line));
    if (k < 0) continue;
    PointRecord point;
    if (auto problem = cutRecord(line, reader.lineNumber, point)) return problem;
    point.model = model;
    point.atom = atom;
    appendPoint(trace, point);
    warnOfGap(trace, lastResSeq, warnings);
    if (listing) listed.push_back(k);
    started = true;
  }
  if (miss != nullptr && miss->models.empty()) miss->models.push_back(1);
  if (listing) orderByListedChains(selection, listed, trace, miss);
  return std::nullopt;
}

std::optional<ReadProblem> readPDB(std::FILE* file, std::vector<double>& coordinates,
                                   std::FILE* warnings) {
  LineReader reader = makeLineReader(file);
  cutPdbLines(reader);
  Trace trace;
  trace.keepResidues = false;
  auto problem = readPDB(reader, Selection{}, trace, warnings);
  coordinates.insert(coordinates.end(), trace.xyz.begin(), trace.xyz.end());
  return problem;
}

}  // namespace tj
