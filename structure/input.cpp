// Opening, format detection and the messages of structure input.
#include "input.h"

#include <fcntl.h>     // for open
#include <sys/stat.h>  // for fstat
#include <unistd.h>    // for dup, close

#include <algorithm>
#include <cerrno>
#include <cstring>  // for strerror
#include <string_view>

#include "mmcif.h"
#include "pdb.h"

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

std::string joined(const std::vector<std::string>& items) {
  std::string s;
  for (const auto& item : items) s += (s.empty() ? "" : " ") + item;
  return s.empty() ? "none" : s;
}

std::string joined(const std::vector<int>& items) {
  std::vector<std::string> words;
  for (const int i : items) words.push_back(std::to_string(i));
  return joined(words);
}

}  // namespace

InputFile::~InputFile() {
  if (gz != nullptr) {
    gzclose(gz);
  } else if (fd >= 0) {
    close(fd);
  }
}

bool openInput(const std::string& name, InputFile& input) {
  // Standard input is read through a copy of its descriptor, so that closing
  // the zlib stream leaves it open.
  const int fd = name == "-" ? dup(0) : open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A file that can be read at an offset (not a pipe) shows its first bytes
  // without being consumed: without gzip's magic bytes it is read as it is,
  // with read(2), not through zlib's copying pass-through.
  unsigned char magic[2] = {0, 0};
  const ssize_t got = name == "-" ? -1 : pread(fd, magic, 2, 0);
  if (got >= 0 && !(got == 2 && magic[0] == 0x1f && magic[1] == 0x8b)) {
    input.fd = fd;
    input.reader = makeFdLineReader(fd);
    return true;
  }
  input.gz = gzdopen(fd, "rb");
  if (input.gz == nullptr) {
    const int saved = errno != 0 ? errno : ENOMEM;
    close(fd);
    errno = saved;
    return false;
  }
  gzbuffer(input.gz, 1 << 17);
  input.fd = fd;
  input.reader = makeLineReader(input.gz);
  return true;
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

Problem readProblemMessage(const std::string& name, const ReadProblem& problem,
                           const LineReader& reader) {
  if (problem.line > 0) {
    return sorry(name + " line " + std::to_string(problem.line) + ": " + problem.what);
  }
  if (!problem.what.empty()) return sorry(name + ": " + problem.what);
  if (reader.lineTooLong) return sorry(name + " " + lineTooLongMessage(reader));
  if (reader.gzipCorrupt)
    return sorry("cannot read " + name + ": gzip data cut short or corrupt");
  return sorry("cannot read " + name + ": " + std::strerror(problem.readErrno));
}

namespace {

// Nothing for a trace that has every chain asked for, else the message: a
// model or a chain that is not there, or a file without alpha carbons.
Failure selectionMessage(const std::string& name, const Trace& trace,
                         const Selection& selection, const SelectionMiss& miss) {
  if (!trace.xyz.empty() && miss.absentChain.empty()) return std::nullopt;
  if (selection.model > 0 && std::find(miss.models.begin(), miss.models.end(),
                                       selection.model) == miss.models.end()) {
    return sorry(name + " has no model " + std::to_string(selection.model) +
                 " (models: " + joined(miss.models) + ")");
  }
  if (!miss.absentChain.empty()) {
    return absentChainMessage(name, miss.absentChain, selection.model, miss.chains);
  }
  return sorry("no alpha carbon in " + name);
}

}  // namespace

Problem absentChainMessage(const std::string& name, const std::string& chain, int model,
                           const std::vector<std::string>& chains) {
  return sorry(name + " has no alpha carbon in chain " + chain +
               (model > 0 ? " of model " + std::to_string(model) : "") +
               " (chains: " + joined(chains) + ")");
}

Failure splitChains(const std::string& name, const Trace& trace,
                    const std::vector<std::string>& only, std::vector<Trace>& parts) {
  for (const std::string& chain : only) {
    if (std::find(trace.chains.begin(), trace.chains.end(), chain) ==
        trace.chains.end()) {
      std::vector<std::string> present;
      for (const std::string& c : trace.chains) {
        if (std::find(present.begin(), present.end(), c) == present.end())
          present.push_back(c);
      }
      return absentChainMessage(name, chain, 0, present);
    }
  }
  // Where each chain of the trace goes: its place in parts, or none.
  constexpr std::size_t kLeftOut = static_cast<std::size_t>(-1);
  std::vector<std::size_t> place(trace.chains.size(), kLeftOut);
  parts.clear();
  for (std::size_t k = 0; k < trace.chains.size(); ++k) {
    if (!only.empty() &&
        std::find(only.begin(), only.end(), trace.chains[k]) == only.end()) {
      continue;
    }
    place[k] = parts.size();
    Trace& part = parts.emplace_back();
    part.chains = {trace.chains[k]};
    part.chainModels = {trace.chainModels[k]};
    part.keepResidues = trace.keepResidues;
    part.format = trace.format;
  }
  for (std::size_t i = 0; i < trace.keys.size(); ++i) {
    const std::size_t to = place[trace.keys[i].chain];
    if (to == kLeftOut) continue;
    Trace& part = parts[to];
    part.xyz.insert(part.xyz.end(), &trace.xyz[3 * i], &trace.xyz[3 * i] + 3);
    part.keys.push_back(trace.keys[i]);
    part.keys.back().chain = 0;
    if (!trace.residues.empty()) part.residues.push_back(trace.residues[i]);
  }
  return std::nullopt;
}

namespace {

// Room for the trace of a plain file of that size, so that its vectors do
// not copy themselves as they grow: a structure file holds at least 256
// bytes per alpha carbon (a residue has more than one atom line); a denser
// file's vectors grow from there.
void reserveFor(std::size_t fileSize, Trace& trace) {
  constexpr std::size_t kBytesPerPoint = 256;
  constexpr std::size_t kMostReserved = std::size_t{1} << 24;
  const std::size_t points = std::min(fileSize / kBytesPerPoint, kMostReserved);
  if (points <= trace.keys.size()) return;
  trace.xyz.reserve(3 * points);
  trace.keys.reserve(points);
  if (trace.keepResidues) trace.residues.reserve(points);
}

std::size_t plainFileSize(const InputFile& input) {
  struct stat st;
  if (input.gz != nullptr || input.fd < 0 || fstat(input.fd, &st) != 0 ||
      !S_ISREG(st.st_mode)) {
    return 0;
  }
  return static_cast<std::size_t>(st.st_size);
}

}  // namespace

Failure readStructure(InputFile& input, const std::string& name,
                      const Selection& selection, Trace& trace, std::FILE* warnings,
                      std::string* text) {
  const InputFormat format = detectFormat(input.reader);
  if (input.reader.readErrno != 0) {
    return readProblemMessage(name, ReadProblem{0, "", input.reader.readErrno},
                              input.reader);
  }
  const InputFormat kind = format == InputFormat::kMmcif ? format : InputFormat::kPdb;
  if (text == nullptr)
    return readStructure(input, name, kind, selection, trace, warnings);
  // Kept whole: the structure is then read from memory.
  if (!readRest(input.reader, *text)) {
    return readProblemMessage(name, ReadProblem{0, "", input.reader.readErrno},
                              input.reader);
  }
  return readStructureText(*text, name, kind, selection, trace, warnings);
}

Failure readStructureText(const std::string& text, const std::string& name,
                          InputFormat format, const Selection& selection, Trace& trace,
                          std::FILE* warnings) {
  reserveFor(text.size(), trace);
  SelectionMiss miss;
  LineReader reader = makeLineReader(std::string_view(text));
  const std::optional<ReadProblem> problem =
      format == InputFormat::kMmcif ? readMmcif(reader, selection, trace, warnings, &miss)
                                    : readPDB(reader, selection, trace, warnings, &miss);
  if (problem) return readProblemMessage(name, *problem, reader);
  return selectionMessage(name, trace, selection, miss);
}

Failure readStructure(InputFile& input, const std::string& name, InputFormat format,
                      const Selection& selection, Trace& trace, std::FILE* warnings) {
  SelectionMiss miss;
  reserveFor(plainFileSize(input), trace);
  const std::optional<ReadProblem> problem =
      format == InputFormat::kMmcif
          ? readMmcif(input.reader, selection, trace, warnings, &miss)
          : readPDB(input.reader, selection, trace, warnings, &miss);
  if (problem) return readProblemMessage(name, *problem, input.reader);
  return selectionMessage(name, trace, selection, miss);
}

}  // namespace tj
