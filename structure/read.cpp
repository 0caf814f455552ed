// Opening, format detection and the reading of a structure input.
#include "read.h"

#include <fcntl.h>     // for open
#include <sys/stat.h>  // for fstat
#include <unistd.h>    // for dup, close, pread

#include <algorithm>
#include <cerrno>
#include <cstring>  // for strerror
#include <new>      // for bad_alloc
#include <optional>
#include <utility>

#include "coordinate_text.h"
#include "dcd.h"
#include "mmcif.h"
#include "pdb.h"
#include "selection.h"

namespace tj {

namespace {

// Record names that can begin a PDB file.
constexpr std::string_view kPdbRecords[] = {
    "HEADER", "OBSLTE", "TITLE ", "SPLIT ", "CAVEAT", "COMPND", "SOURCE", "KEYWDS",
    "EXPDTA", "NUMMDL", "MDLTYP", "AUTHOR", "REVDAT", "SPRSDE", "JRNL  ", "REMARK",
    "DBREF",  "SEQADV", "SEQRES", "MODRES", "HET   ", "HETNAM", "HETSYN", "FORMUL",
    "HELIX ", "SHEET ", "SSBOND", "LINK  ", "CISPEP", "SITE  ", "CRYST1", "ORIGX",
    "SCALE",  "MTRIX",  "MODEL ", "ATOM  ", "ANISOU", "TER",    "HETATM", "ENDMDL",
    "CONECT", "MASTER", "END"};

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char a =
        text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
    if (a != prefix[i]) return false;
  }
  return true;
}

// The size of the plain regular file open on fd, else 0.
std::size_t regularFileSize(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<std::size_t>(st.st_size);
}

// The one-line message for a failed read of name.
Problem readProblemMessage(const std::string& name, const ReadProblem& problem,
                           const LineReader& reader) {
  if (problem.line > 0) {
    return sorry(name + " line " + std::to_string(problem.line) + ": " + problem.what);
  }
  if (!problem.what.empty()) return sorry(name + ": " + problem.what);
  if (reader.lineTooLong) return sorry(name + " " + lineTooLongMessage(reader));
  // An inflate without memory says nothing of the file (readStructure
  // reports it as memory running out).
  if (reader.outOfMemory) throw std::bad_alloc();
  if (reader.gzipCorrupt)
    return sorry("cannot read " + name + ": gzip data cut short or corrupt");
  return sorry("cannot read " + name + ": " + std::strerror(problem.readErrno));
}

Problem failedRead(const std::string& name, const LineReader& reader) {
  return readProblemMessage(name, ReadProblem{0, "", reader.readErrno}, reader);
}

// Room for the trace of a file of that size, so that its vectors do not
// copy themselves as they grow: a structure file holds at least 256 bytes
// per alpha carbon (a residue has more than one atom line); a denser file's
// vectors grow from there.
void reserveFor(std::size_t fileSize, Trace& trace) {
  constexpr std::size_t kBytesPerPoint = 256;
  constexpr std::size_t kMostReserved = std::size_t{1} << 24;
  const std::size_t points = std::min(fileSize / kBytesPerPoint, kMostReserved);
  if (points <= trace.keys.size()) return;
  trace.xyz.reserve(3 * points);
  trace.keys.reserve(points);
  if (trace.keepResidues) trace.residues.reserve(points);
}

// The selected trace of a PDB or mmCIF input.
Failure readStructureFile(LineReader& reader, std::size_t size, const std::string& name,
                          InputFormat format, const Selection& selection, Trace& trace,
                          std::FILE* warnings) {
  reserveFor(size, trace);
  SelectionMiss miss;
  std::optional<ReadProblem> problem;
  if (format == InputFormat::kMmcif) {
    problem = readMmcif(reader, selection, trace, warnings, &miss);
  } else {
    cutPdbLines(reader);
    problem = readPDB(reader, selection, trace, warnings, &miss);
  }
  if (problem) return readProblemMessage(name, *problem, reader);
  return selectionProblem(name, trace, selection, miss);
}

// The points of coordinate text: whole x y z points, at least one.
Failure readCoordinateText(LineReader& reader, const std::string& name, bool fixedColumns,
                           Trace& trace, std::FILE* warnings) {
  DoubleVector v;
  std::string header;
  if (const auto problem = readDoubleVector(reader, v, &header, fixedColumns)) {
    return readProblemMessage(name, *problem, reader);
  }
  if (v.data.empty()) return sorryf("no coordinates in %s", name.c_str());
  if (v.data.size() % 3 != 0) {
    return sorryf("%s holds %zu values, not whole x y z points", name.c_str(),
                  v.data.size());
  }
  if (v.unreadLines > 0) {
    std::fprintf(warnings, "Warning: %s: the coordinates end at line %ld; %ld more %s\n",
                 name.c_str(), v.lastLine, v.unreadLines,
                 v.unreadLines == 1 ? "line is not read" : "lines are not read");
  }
  trace.format = StructureFormat::kCoordinateText;
  trace.xyz = std::move(v.data);
  return std::nullopt;
}

}  // namespace

StructureInput::~StructureInput() {
  if (gz != nullptr) {
    gzclose(gz);
  } else if (fd >= 0) {
    close(fd);
  }
}

Failure openStructure(const std::string& name, StructureInput& input) {
  const auto failed = [&](int error) -> Failure {
    input.openErrno = error;
    return sorry("cannot open " + name + ": " + std::strerror(error));
  };
  // Standard input is read through a copy of its descriptor, so that closing
  // the zlib stream leaves it open.
  const int fd = name == "-" ? dup(0) : open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failed(errno);
  // A file that can be read at an offset (not a pipe) shows its first bytes
  // without being consumed: without gzip's magic bytes it is read as it is,
  // with read(2), not through zlib's copying pass-through.
  unsigned char magic[2] = {0, 0};
  const ssize_t got = name == "-" ? -1 : pread(fd, magic, 2, 0);
  if (got >= 0 && !(got == 2 && magic[0] == 0x1f && magic[1] == 0x8b)) {
    input.fd = fd;
    input.reader = makeFdLineReader(fd);
    input.size = regularFileSize(fd);
    return std::nullopt;
  }
  // A regular gzip file of bounded size is inflated whole, member by
  // member; standard input and larger files stream through zlib.
  const std::size_t packed = got == 2 ? regularFileSize(fd) : 0;
  if (packed > 0) {
    auto members = std::make_unique<GzipMembers>();
    if (loadGzipMembers(fd, packed, *members)) {
      input.fd = fd;
      input.members = std::move(members);
      // A file whose members fill one block is read in place.
      const std::string_view text = wholeGzipText(*input.members);
      if (!text.empty()) {
        openStructureText(text, input);
      } else {
        input.reader = makeLineReader(*input.members);
      }
      return std::nullopt;
    }
  }
  input.gz = gzdopen(fd, "rb");
  if (input.gz == nullptr) {
    const int saved = errno != 0 ? errno : ENOMEM;
    close(fd);
    return failed(saved);
  }
  gzbuffer(input.gz, 1 << 17);
  input.fd = fd;
  input.reader = makeLineReader(input.gz);
  return std::nullopt;
}

void openStructureText(std::string_view text, StructureInput& input) {
  input.reader = makeLineReader(text);
  input.size = text.size();
}

InputFormat detectFormat(LineReader& reader) {
  const std::string_view head = peekAhead(reader, 1 << 14);
  std::size_t pos = 0;
  if (head.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;  // a byte-order mark
  // mmCIF: comments and blank lines, then "data_".
  for (;;) {
    while (pos < head.size() && (head[pos] == ' ' || head[pos] == '\t' ||
                                 head[pos] == '\r' || head[pos] == '\n')) {
      ++pos;
    }
    if (pos < head.size() && head[pos] == '#') {
      const auto nl = head.find('\n', pos);
      if (nl == std::string_view::npos) break;
      pos = nl + 1;
      continue;
    }
    break;
  }
  if (startsWithNoCase(head.substr(pos), "data_")) return InputFormat::kMmcif;
  // PDB: the first non-empty line is a record.
  std::size_t line = 0;
  while (line < head.size() && (head[line] == '\n' || head[line] == '\r')) ++line;
  const std::string_view first = head.substr(line, 6);
  for (const auto record : kPdbRecords) {
    if (first.substr(0, record.size()) == record) return InputFormat::kPdb;
  }
  return InputFormat::kText;
}

namespace {

// The name of a compression or archive format the text begins with, other
// than gzip (which is read): its bytes would otherwise be taken for a
// structure or for numbers, with a message about atoms or values.
const char* unreadPacking(std::string_view head) {
  static constexpr struct {
    std::string_view magic;
    const char* name;
  } kPackings[] = {
      {"BZh", "bzip2"},
      {std::string_view("\xFD"
                        "7zXZ\0",
                        6),
       "xz"},
      {"\x28\xB5\x2F\xFD", "zstd"},
      {"PK\x03\x04", "zip"},
      {"\x04\x22\x4D\x18", "lz4"},
  };
  for (const auto& p : kPackings) {
    if (head.substr(0, p.magic.size()) != p.magic) continue;
    // bzip2's magic goes on with the block size, a digit from 1 to 9.
    if (p.magic == "BZh" && (head.size() < 4 || head[3] < '1' || head[3] > '9')) continue;
    return p.name;
  }
  return nullptr;
}

Failure readInput(StructureInput& input, const std::string& name,
                  const ReadRequest& request, Trace& trace, std::FILE* warnings) {
  if (const char* packing = unreadPacking(peekAhead(input.reader, 8))) {
    return sorryf(
        "%s is compressed with %s, which is not read (gzip is): decompress it "
        "first",
        name.c_str(), packing);
  }
  if (const std::optional<std::string> dcd = dcdLookalike(peekAhead(input.reader, 12)))
    return sorry(name + " " + *dcd);
  InputFormat format = detectFormat(input.reader);
  if (input.reader.readErrno != 0) return failedRead(name, input.reader);
  if (format == InputFormat::kText && request.text == CoordinateText::kRefused)
    format = InputFormat::kPdb;
  if (format == InputFormat::kText) {
    return readCoordinateText(input.reader, name,
                              request.text == CoordinateText::kFixedColumns, trace,
                              warnings);
  }
  if (request.whole == nullptr) {
    return readStructureFile(input.reader, input.size, name, format, request.selection,
                             trace, warnings);
  }
  // Kept whole: the structure is then read from memory.
  if (!readRest(input.reader, *request.whole)) return failedRead(name, input.reader);
  LineReader kept = makeLineReader(std::string_view(*request.whole));
  return readStructureFile(kept, request.whole->size(), name, format, request.selection,
                           trace, warnings);
}

}  // namespace

Failure readStructure(StructureInput& input, const std::string& name,
                      const ReadRequest& request, Trace& trace, std::FILE* warnings) {
  try {
    return readInput(input, name, request, trace, warnings);
  } catch (const std::bad_alloc&) {
    // What was read is given back before the message is made.
    trace = Trace();
    if (request.whole != nullptr) std::string().swap(*request.whole);
    throw OutOfMemoryWhileReading(name);
  }
}

}  // namespace tj
