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
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "alpha_carbon.h"
#include "numbers.h"
#include "text_escape.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

}  // namespace

std::optional<long> modelRecordSerial(std::string_view line) {
  if (line.substr(0, 6) != "MODEL ") return std::nullopt;
  // The serial belongs in columns 11-14; some programs write it right after
  // the record name ("MODEL 1"), which is read too.
  std::string_view serial = columns(line, kModelSerialColumn, 4);
  if (trimBlanks(serial).empty()) serial = line.substr(6);
  return leadingInteger(serial);
}

std::vector<std::pair<long, std::size_t>> modelRecordStarts(std::string_view text) {
  std::vector<std::pair<long, std::size_t>> starts;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    if (text[at] == 'M') {
      if (const std::optional<long> serial = modelRecordSerial(text.substr(at, end - at)))
        starts.emplace_back(*serial, at);
    }
    at = end + 1;
  }
  return starts;
}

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

namespace {

// False when the atom name (columns 13-16) does not hold "CA", as the name
// of most atoms does not: such a record is no alpha carbon.
bool mayNameAlphaCarbon(std::string_view line) {
  if (line.size() >= kNameColumn + 4) {
    // The four columns as one word, the first column in its lowest byte:
    // "CA" at any of the three places.
    std::uint32_t name = 0;
    std::memcpy(&name, line.data() + kNameColumn, 4);
    if constexpr (std::endian::native == std::endian::little) {
      constexpr std::uint32_t ca = 'C' | ('A' << 8);
      return (name & 0xffff) == ca || ((name >> 8) & 0xffff) == ca || (name >> 16) == ca;
    }
  }
  const std::string_view name = columns(line, kNameColumn, 4);
  for (std::size_t i = 0; i + 1 < name.size(); ++i) {
    if (name[i] == 'C' && name[i + 1] == 'A') return true;
  }
  return false;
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
    if (!parsePaddedNumber(field, point.xyz[k])) {
      return ReadProblem{lineNumber,
                         "columns " + std::to_string(at + 1) + "-" +
                             std::to_string(at + kCoordWidth) +
                             " hold no number: " + quotedValue(field),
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

// The selection's reading of the records, one at a time.
struct PdbRecords {
  const Selection& selection;
  Trace& trace;
  std::FILE* warnings;
  SelectionMiss* miss;
  bool listing = false;
  bool everyChain = false;
  bool selecting = false;
  bool started = false;  // an alpha carbon has been kept
  bool done = false;     // the selected part is over; only listing goes on
  // The last residue number of each chain of the trace, for the gap
  // warning, and the listed chain of each point kept.
  std::vector<long> lastResSeq;
  std::vector<int> listed;
  // Before any MODEL record the records belong to the first model.
  int modelsOpened = 0;
  int model = 1;
  bool inModel = false;
  char lastChain = 0;
  long atomRecords = 0;  // ATOM and HETATM records of the current model
  std::optional<ReadProblem> problem;

  PdbRecords(const Selection& s, Trace& t, std::FILE* w, SelectionMiss* m)
      : selection(s), trace(t), warnings(w), miss(m) {
    listing = !selection.chains.empty();
    everyChain = listing || selection.allChains;
    selecting = everyChain || selection.model > 0 || selection.allModels;
    inModel = selection.model <= 1 || selection.allModels;
  }

  // Takes one record; false when reading ends (problem tells whether badly).
  bool take(std::string_view line, long lineNumber);
};

bool PdbRecords::take(std::string_view line, long lineNumber) {
  // A model chosen by its number is whole once it is done and holds alpha
  // carbons: nothing after it changes what is kept, so the reading stops
  // there, and the models of a long file are read one by one in time
  // linear in it (see modelText).
  if (done && started && selection.model > 0 && !selection.allModels) return false;
  // The record is told by its first letter before any name is compared:
  // most lines are ATOM records, which none of the tests below but the
  // last ones concern.
  const char first = line.empty() ? ' ' : line[0];
  if (first == 'M' && line.substr(0, 6) == "MODEL ") {
    ++modelsOpened;
    const int number = selection.modelsByOrder
                           ? modelsOpened
                           : static_cast<int>(*modelRecordSerial(line));
    if (miss != nullptr) miss->models.push_back(number);
    model = number;
    atomRecords = 0;
    inModel = selection.allModels ||
              (selection.model > 0 ? number == selection.model : modelsOpened == 1);
    return true;
  }
  if (first == 'T' || first == 'E') {
    const std::string_view tag = line.substr(0, 3);
    if (!selecting) {
      // The first chain: TER, END or ENDMDL after the first alpha carbon.
      if (started && (tag == "TER" || tag == "END")) return false;
    } else if (tag == "END") {
      // ENDMDL closes the selected model (with every model taken, the
      // next MODEL opens another); END closes the file.
      if (inModel && !selection.allModels) done = true;
      inModel = false;
      return line.substr(0, 6) == "ENDMDL";
    } else if (tag == "TER" && !everyChain && started) {
      done = true;  // the first chain of the chosen model is complete
    }
  }
  const bool atom = first == 'A' && line.substr(0, 4) == "ATOM";
  if (selecting && (!inModel || done)) {
    if (inModel && atom) noteChain(miss, line, lastChain);
    return true;
  }
  if (atom) noteChain(miss, line, lastChain);
  // The record's place among the model's atoms, as a trajectory holds them.
  const long place = atomRecords;
  if (atom || (first == 'H' && line.substr(0, 6) == "HETATM")) {
    ++atomRecords;
    if (inModel) trace.modelAtoms = std::max(trace.modelAtoms, atomRecords);
  }
  if (!mayNameAlphaCarbon(line)) return true;
  if (!isAlphaCarbonRecord(line, selection.hetatm)) return true;
  const int k = listedChain(selection, chainOf(line));
  if (k < 0) return true;
  PointRecord point;
  problem = cutRecord(line, lineNumber, point);
  if (problem) return false;
  point.model = model;
  point.atom = place;
  appendPoint(trace, point);
  warnOfGap(trace, lastResSeq, selection, warnings);
  if (listing) listed.push_back(k);
  started = true;
  return true;
}

// True for a line that may matter to the records' reading: ATOM, HETATM,
// TER, END, ENDMDL and MODEL begin with these letters; every other record
// is passed over unread.
bool mayMatter(char first) {
  return first == 'A' || first == 'H' || first == 'T' || first == 'E' || first == 'M';
}

// Gives the lines of a run (nextLines) that may matter to records, each
// cut to kept bytes, with its line number (after base); false when the
// records end reading. lines counts the lines gone through.
bool takeLines(std::string_view run, long base, std::size_t kept, PdbRecords& records,
               long& lines) {
  const char* const p = run.data();
  const std::size_t n = run.size();
  std::size_t start = 0;  // of the line being looked for its end
  long count = 0;
  const auto line = [&](std::size_t stop) {
    ++count;
    if (!mayMatter(p[start])) return true;
    const std::size_t length = std::min(stop - start, kept);
    return records.take(std::string_view(p + start, length), base + count);
  };
  std::size_t w = 0;
#if defined(__SSE2__)
  // The newlines of 64 bytes at a time, as bits; one line after another
  // from them, without a search per line.
  const __m128i newline = _mm_set1_epi8('\n');
  for (; w + 64 <= n; w += 64) {
    std::uint64_t bits = 0;
    for (int part = 0; part < 4; ++part) {
      const __m128i v =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + w + 16 * part));
      bits |= std::uint64_t{static_cast<unsigned>(
                  _mm_movemask_epi8(_mm_cmpeq_epi8(v, newline)))}
              << (16 * part);
    }
    for (; bits != 0; bits &= bits - 1) {
      const std::size_t stop = w + static_cast<std::size_t>(__builtin_ctzll(bits));
      if (stop > start && !line(stop)) {
        lines = count;
        return false;
      }
      if (stop == start) ++count;  // an empty line
      start = stop + 1;
    }
  }
#endif
  for (; w < n; ++w) {
    if (p[w] != '\n') continue;
    if (w > start && !line(w)) {
      lines = count;
      return false;
    }
    if (w == start) ++count;
    start = w + 1;
  }
  // The input's last line, without its newline.
  if (start < n && !line(n)) {
    lines = count;
    return false;
  }
  lines = count;
  return true;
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
  PdbRecords records(selection, trace, warnings, miss);
  // The lines come in runs of whole lines from the reader's buffer and are
  // cut there, so that only the records that may matter are looked at.
  const std::size_t kept = reader.cutLongLines ? reader.maxLine : std::string_view::npos;
  for (;;) {
    std::string_view run;
    const LineStatus status = nextLines(reader, run);
    if (status == LineStatus::kError) return ReadProblem{0, "", reader.readErrno};
    if (status == LineStatus::kEnd) break;
    long lines = 0;
    const bool more = takeLines(run, reader.lineNumber, kept, records, lines);
    reader.lineNumber += lines;
    if (!more) break;
  }
  if (records.problem) return records.problem;
  if (miss != nullptr && miss->models.empty()) miss->models.push_back(1);
  if (records.listing) orderByListedChains(selection, records.listed, trace, miss);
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
