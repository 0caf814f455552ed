// TJSearch command: parse, open the query, create the outputs, read the
// query, then compare it with each protein: whole against whole when the
// sizes agree, or, with -scan, against every window of each protein.
#include "command.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>  // for strerror
#include <optional>
#include <string>
#include <vector>

#include "argstr.h"
#include "collection.h"
#include "coordinate_text.h"
#include "hits.h"
#include "input.h"
#include "output.h"
#include "rmsd.h"
#include "scan_kernel.h"
#include "similarity.h"
#include "stdstreams.h"

namespace tj {

namespace {

// Opens an output named by an option; "stdout"/"stderr" select the caller's
// streams where the option allows them. Reports and returns false on failure.
bool openOutput(const std::string& name, bool allowStderr, const char* what, int queryFd,
                const std::vector<std::string>& proteins, std::FILE* out, std::FILE* err,
                OutputStream& stream) {
  if (name == "stdout" || (allowStderr && name == "stderr")) {
    stream.file = name == "stdout" ? out : err;
    stream.owned = false;
    return true;
  }
  return createOutput(name, what, {queryFd}, proteins, err, stream);
}

// Reads one input into whole x y z points, or reports why not: a structure
// file (PDB or mmCIF, by content) gives its first chain's alpha carbons
// with their residues, anything else is coordinate text.
std::optional<Trace> readPoints(InputFile& input, const std::string& name, bool pdbxyz,
                                bool withResidues, std::FILE* err) {
  Trace trace;
  const InputFormat format = detectFormat(input.reader);
  if (format != InputFormat::kText) {
    trace.keepResidues = withResidues;
    if (const auto message =
            readStructure(input, name, format, Selection{}, trace, err)) {
      std::fprintf(err, "%s\n", message->c_str());
      return std::nullopt;
    }
    return trace;
  }
  DoubleVector v;
  std::string header;
  if (const auto problem = readDoubleVector(input.reader, v, &header, pdbxyz)) {
    std::fprintf(err, "%s\n", readProblemMessage(name, *problem, input.reader).c_str());
    return std::nullopt;
  }
  if (v.data.empty()) {
    std::fprintf(err, "Sorry: no coordinates in %s\n", name.c_str());
    return std::nullopt;
  }
  if (v.data.size() % 3 != 0) {
    std::fprintf(err, "Sorry: %s holds %zu values, not whole x y z points\n",
                 name.c_str(), v.data.size());
    return std::nullopt;
  }
  trace.xyz = std::move(v.data);
  return trace;
}

// Opens and reads one protein, or reports why not.
std::optional<Trace> readProtein(const std::string& name, const SearchSettings& s,
                                 bool withResidues, std::FILE* err) {
  InputFile protein;
  if (!openInput(name, protein)) {
    std::fprintf(err, "Sorry: cannot open protein file to scan: %s\n", name.c_str());
    return std::nullopt;
  }
  if (s.gVerbose) std::fprintf(err, "Reading %s\n", name.c_str());
  auto p = readPoints(protein, name, s.gPDBxyz, withResidues, err);
  if (p && s.gVerbose) std::fprintf(err, "  Read %zu coordinates\n", p->xyz.size() / 3);
  return p;
}

// Fills in what a hit's row shows: the residues at the window's ends and,
// when asked, the RMSD of the window after superposition.
void describeHit(Hit& hit, const Trace& protein, const std::vector<double>& query, int m,
                 bool withRmsd) {
  if (!protein.residues.empty()) {
    const ResidueId& a = protein.residues[static_cast<std::size_t>(hit.start)];
    const ResidueId& b = protein.residues[static_cast<std::size_t>(hit.start + m - 1)];
    hit.chain = a.chain;
    hit.first = residueLabel(a);
    hit.last = residueLabel(b);
  }
  if (withRmsd) {
    hit.rmsd =
        rmsd(query.data(), &protein.xyz[3 * static_cast<std::size_t>(hit.start)], m);
  }
}

void printHeader(std::FILE* out, bool withRmsd) {
  std::fprintf(
      out,
      "query\tprotein\tchain\twindow_start\twindow_end\tresidue_start\tresidue_end\t"
      "tjscore%s\n",
      withRmsd ? "\trmsd" : "");
}

void printHit(std::FILE* out, const Hit& h, const std::string& queryName,
              const std::string& proteinName, int m, bool withRmsd) {
  std::fprintf(out, "%s\t%s\t%s\t%d\t%d\t%s\t%s\t%lf", queryName.c_str(),
               proteinName.c_str(), h.chain.c_str(), h.start + 1, h.start + m,
               h.first.c_str(), h.last.c_str(), h.score);
  if (withRmsd) std::fprintf(out, "\t%lf", h.rmsd);
  std::fputc('\n', out);
}

// Scans every protein; returns false when any could not be read. The header
// is written once a protein has been read, so a run that reads nothing
// leaves the output empty.
bool scanProteins(const SearchSettings& s, const std::vector<std::string>& proteins,
                  const Trace& query, std::FILE* result, std::FILE* err) {
  const int m = static_cast<int>(query.xyz.size() / 3);
  ScanQuery scan = makeScanQuery(query.xyz.data(), m);
  TopHits top;
  top.capacity = s.gTop;
  std::vector<double> scores(kScanBlock);
  bool allRead = true;
  bool headed = false;
  for (std::size_t index = 0; index < proteins.size(); ++index) {
    const auto protein = readProtein(proteins[index], s, true, err);
    if (!protein) {
      allRead = false;
      continue;
    }
    if (!headed) printHeader(result, s.gRmsd);
    headed = true;
    const auto n = static_cast<std::int32_t>(protein->xyz.size() / 3);
    for (std::int32_t first = 0; first + m <= n; first += kScanBlock) {
      const std::int32_t count = std::min<std::int32_t>(kScanBlock, n - m + 1 - first);
      scoreWindows(scan, protein->xyz.data(), first, count, scores.data());
      for (std::int32_t b = 0; b < count; ++b) {
        const double raw = scores[b];
        const double key = s.gAbs ? std::fabs(raw) : raw;
        // Most windows fall short by far: only those within the rounding of
        // the bar are rounded to their printed value and looked at closely.
        const bool full = !s.gUseMin && top.heap.size() == top.capacity;
        if (std::isnan(raw) || (s.gUseMin && key < s.gMin - 1e-6) ||
            (full && key < top.heap.front().rank - 1e-6)) {
          continue;
        }
        Hit hit;
        hit.score = printedScore(raw);
        hit.rank = s.gAbs ? std::fabs(hit.score) : hit.score;
        hit.protein = index;
        hit.start = first + b;
        if (s.gUseMin ? hit.rank < s.gMin : !keepsHit(top, hit, proteins)) continue;
        describeHit(hit, *protein, query.xyz, m, s.gRmsd);
        if (s.gUseMin) {
          printHit(result, hit, s.IFragFichName, proteins[index], m, s.gRmsd);
        } else {
          offerHit(top, std::move(hit), proteins);
        }
      }
    }
  }
  for (const Hit& hit : sortedHits(top, proteins)) {
    printHit(result, hit, s.IFragFichName, proteins[hit.protein], m, s.gRmsd);
  }
  return allRead;
}

// Whole query against whole protein, for each protein of the query's size;
// returns false when any protein could not be read.
bool compareProteins(const SearchSettings& s, const std::vector<std::string>& proteins,
                     const Trace& query, std::FILE* result, std::FILE* err) {
  const auto nq = static_cast<std::int32_t>(query.xyz.size() / 3);
  bool allRead = true;
  for (const auto& name : proteins) {
    const auto p = readProtein(name, s, false, err);
    if (!p) {
      allRead = false;
      continue;
    }
    const auto np = static_cast<std::int32_t>(p->xyz.size() / 3);
    // Different sizes are not an error: nothing to compare, nothing printed.
    if (np != nq) {
      if (s.gVerbose) std::fprintf(err, "Input data of different size %d %d \n", nq, np);
      continue;
    }
    const double score = globdet(query.xyz.data(), p->xyz.data(), np);
    std::fprintf(result, "%13s %13s %lf\n", s.IFragFichName.c_str(), name.c_str(), score);
  }
  return allRead;
}

}  // namespace

int runTJSearch(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  SearchSettings s;
  switch (parseArgstr(argc, argv, s, err)) {
    case ParseOutcome::kFail:
      return kExitFailure;
    case ParseOutcome::kHelp:
      return printUsage(err) ? 0 : kExitFailure;
    case ParseOutcome::kVersion:
      std::fprintf(out, "TJSearch %s\n", TJ_VERSION);
      return flushedCleanly(out) ? 0 : kExitFailure;
    case ParseOutcome::kRun:
      break;
  }
  if (s.gMerge) {
    OutputStream result;
    if (!openOutput(s.OFichName, false, "output file", -1, s.IMergeFichNames, out, err,
                    result)) {
      return kExitFailure;
    }
    const Failure merged = mergeShards(
        s.IMergeFichNames, MergeSettings{s.gTop, s.gUseMin, s.gMin, s.gAbs}, result.file);
    if (merged) {
      std::fprintf(err, "%s\n", merged->message.c_str());
      return kExitFailure;
    }
    if (!finishOutput(result)) {
      std::fprintf(err, "Sorry: cannot write the result to %s: %s\n", s.OFichName.c_str(),
                   std::strerror(errno));
      return kExitFailure;
    }
    return kExitSuccess;
  }
  if (s.IFragFichName.empty() ||
      (s.IProtFichNames.empty() && s.IProtListFichName.empty())) {
    std::fprintf(err, "Sorry: must specify input data\n");
    return kExitFailure;
  }

  InputFile query;
  if (!openInput(s.IFragFichName, query)) {
    std::fprintf(err, "Sorry: cannot open xyz file for query: %s\n",
                 s.IFragFichName.c_str());
    return kExitFailure;
  }
  std::vector<std::string> proteins;
  if (const Failure listed =
          expandProteins(s.IProtFichNames, s.IProtListFichName, proteins)) {
    std::fprintf(err, "%s\n", listed->message.c_str());
    return kExitFailure;
  }
  if (s.gShards > 0) {
    const auto [begin, end] = shardRange(proteins.size(), s.gShard, s.gShards);
    proteins =
        std::vector<std::string>(proteins.begin() + static_cast<std::ptrdiff_t>(begin),
                                 proteins.begin() + static_cast<std::ptrdiff_t>(end));
  }
  OutputStream log;
  OutputStream result;
  if (!openOutput(s.OLogFichName, true, "log file", query.fd, proteins, out, err, log) ||
      !openOutput(s.OFichName, false, "output file", query.fd, proteins, out, err,
                  result)) {
    return kExitFailure;
  }
  if (!prmtrsSumary(log.file, s)) {
    std::fprintf(err, "Sorry: cannot write the run summary to %s: %s\n",
                 s.OLogFichName.c_str(), std::strerror(errno));
    return kExitFailure;
  }

  if (s.gVerbose) std::fprintf(err, "Reading %s\n", s.IFragFichName.c_str());
  const auto q = readPoints(query, s.IFragFichName, s.gPDBxyz, false, err);
  if (!q) return kExitFailure;
  if (s.gVerbose) std::fprintf(err, "  Read %zu coordinates\n", q->xyz.size() / 3);

  // One protein that cannot be read ends the run; among many it
  // is reported and the others are still compared.
  const bool allRead = s.gScan ? scanProteins(s, proteins, *q, result.file, err)
                               : compareProteins(s, proteins, *q, result.file, err);
  if (!allRead && proteins.size() == 1) return kExitFailure;
  if (!finishOutput(result)) {
    std::fprintf(err, "Sorry: cannot write the result to %s: %s\n", s.OFichName.c_str(),
                 std::strerror(errno));
    return kExitFailure;
  }
  if (!finishOutput(log)) {
    std::fprintf(err, "Sorry: cannot write the run summary to %s: %s\n",
                 s.OLogFichName.c_str(), std::strerror(errno));
    return kExitFailure;
  }
  return allRead ? 0 : kExitFailure;
}

}  // namespace tj
