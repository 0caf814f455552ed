// TJSearch command: parse, open the query, create the outputs, read the
// query, then compare it with each protein: whole against whole when the
// sizes agree, or, with -scan, against every window of each protein.
#include "command.h"

#include <algorithm>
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
#include "null_model.h"
#include "outputs.h"
#include "result_line.h"
#include "rmsd.h"
#include "scan_kernel.h"
#include "scan_results.h"
#include "similarity.h"
#include "stdstreams.h"
#include "tsv.h"

namespace tj {

namespace {

// Scores within this of a bar are rounded to their printed value before they
// are compared with it.
constexpr double kBarRounding = 1e-6;

// Fewest points of a scan query.
constexpr std::int32_t kMinScanQuery = 5;

// Reads one input into whole x y z points: a structure file (PDB or mmCIF,
// by content) gives its first chain's alpha carbons with their residues,
// anything else is coordinate text.
Failure readPoints(InputFile& input, const std::string& name, bool pdbxyz,
                   bool withResidues, Trace& trace, std::FILE* warnings) {
  const InputFormat format = detectFormat(input.reader);
  if (format != InputFormat::kText) {
    trace.keepResidues = withResidues;
    return readStructure(input, name, format, Selection{}, trace, warnings);
  }
  DoubleVector v;
  std::string header;
  if (const auto problem = readDoubleVector(input.reader, v, &header, pdbxyz)) {
    return readProblemMessage(name, *problem, input.reader);
  }
  if (v.data.empty()) return sorryf("no coordinates in %s", name.c_str());
  if (v.data.size() % 3 != 0) {
    return sorryf("%s holds %zu values, not whole x y z points", name.c_str(),
                  v.data.size());
  }
  trace.xyz = std::move(v.data);
  return std::nullopt;
}

// Opens and reads one protein; reports on err why not.
std::optional<Trace> readProtein(const std::string& name, const SearchSettings& s,
                                 bool withResidues, std::FILE* err) {
  InputFile protein;
  if (!openInput(name, protein)) {
    std::fprintf(
        err, "%s\n",
        sorryf("cannot open protein file to scan: %s", name.c_str()).message.c_str());
    return std::nullopt;
  }
  if (s.gVerbose) std::fprintf(err, "Reading %s\n", name.c_str());
  Trace p;
  if (const Failure problem =
          readPoints(protein, name, s.gPDBxyz, withResidues, p, err)) {
    std::fprintf(err, "%s\n", problem->message.c_str());
    return std::nullopt;
  }
  if (s.gVerbose) std::fprintf(err, "  Read %zu coordinates\n", p.xyz.size() / 3);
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

void printHit(std::FILE* out, const Hit& h, const std::string& queryName,
              const std::string& proteinName, int m, bool withRmsd) {
  std::fprintf(out, "%s\t%s\t%s\t%d\t%d\t%s\t%s\t%lf", tsvField(queryName).c_str(),
               tsvField(proteinName).c_str(), tsvField(h.chain).c_str(), h.start + 1,
               h.start + m, tsvField(h.first).c_str(), tsvField(h.last).c_str(), h.score);
  if (withRmsd) std::fprintf(out, "\t%lf", h.rmsd);
  std::fprintf(out, "\t%s\t%s\n", probabilityText(h.pvalue).c_str(),
               probabilityText(h.evalue).c_str());
}

// Which hits a scan keeps: with -min every window at or above the bar, in
// file and window order; else the best -top (all of them when only -maxe
// limits them), ranked. -maxe then drops the hits whose E-value, known once
// every window is counted, is above it.
struct HitSelection {
  bool inOrder = false;    // -min
  bool unbounded = false;  // -maxe without -top
  TopHits top;
  std::vector<Hit> kept;  // -min or unbounded
};

// Scans every protein; returns false when any could not be read. Nothing is
// written until the scan has ended (E-values need every window counted); a
// run that reads no protein writes nothing.
bool scanProteins(const SearchSettings& s, const std::vector<std::string>& proteins,
                  const Trace& query, std::FILE* result, std::FILE* err) {
  const int m = static_cast<int>(query.xyz.size() / 3);
  ScanQuery scan = makeScanQuery(query.xyz.data(), m);
  HitSelection pick;
  pick.inOrder = s.gUseMin;
  pick.unbounded = !s.gUseMin && s.gUseMaxE && !s.gTopGiven;
  pick.top.capacity = s.gTop;
  std::vector<double> scores(kScanBlock);
  bool allRead = true;
  bool anyRead = false;
  std::uint64_t windowsScored = 0;
  for (std::size_t index = 0; index < proteins.size(); ++index) {
    const auto protein = readProtein(proteins[index], s, true, err);
    if (!protein) {
      allRead = false;
      continue;
    }
    anyRead = true;
    const auto n = static_cast<std::int32_t>(protein->xyz.size() / 3);
    if (n >= m) windowsScored += static_cast<std::uint64_t>(n - m + 1);
    for (std::int32_t first = 0; first + m <= n; first += kScanBlock) {
      const std::int32_t count = std::min<std::int32_t>(kScanBlock, n - m + 1 - first);
      scoreWindows(scan, protein->xyz.data(), first, count, scores.data());
      for (std::int32_t b = 0; b < count; ++b) {
        const double raw = scores[b];
        const double key = s.gAbs ? std::fabs(raw) : raw;
        // Most windows fall short by far: only those within the rounding of
        // the bar are rounded to their printed value and looked at closely.
        const bool full =
            !pick.inOrder && !pick.unbounded && pick.top.heap.size() == pick.top.capacity;
        if (std::isnan(raw) || (s.gUseMin && key < s.gMin - kBarRounding) ||
            (full && key < pick.top.heap.front().rank - kBarRounding)) {
          continue;
        }
        Hit hit;
        hit.score = printedScore(raw);
        hit.rank = s.gAbs ? std::fabs(hit.score) : hit.score;
        hit.protein = index;
        hit.start = first + b;
        if (pick.inOrder ? hit.rank < s.gMin
                         : !pick.unbounded && !keepsHit(pick.top, hit, proteins)) {
          continue;
        }
        // A flat or collinear window has no shape to compare: never a hit.
        const double* window = &protein->xyz[3 * static_cast<std::size_t>(hit.start)];
        if (degenerate_set(window, m)) continue;
        hit.pvalue = hitPvalue(hit.score, m);
        // The E-value only grows as windows are counted: a hit already above
        // -maxe stays above it.
        if (s.gUseMaxE && evalueOf(hit.pvalue, windowsScored) > s.gMaxE &&
            (pick.inOrder || pick.unbounded)) {
          continue;
        }
        describeHit(hit, *protein, query.xyz, m, s.gRmsd);
        if (pick.inOrder || pick.unbounded) {
          pick.kept.push_back(std::move(hit));
        } else {
          offerHit(pick.top, std::move(hit), proteins);
        }
      }
    }
  }
  if (!anyRead) return allRead;
  std::vector<Hit> hits = pick.inOrder     ? std::move(pick.kept)
                          : pick.unbounded ? std::move(pick.kept)
                                           : sortedHits(std::move(pick.top), proteins);
  if (pick.unbounded) {
    std::sort(hits.begin(), hits.end(),
              [&](const Hit& x, const Hit& y) { return hitBefore(x, y, proteins); });
  }
  // A shard's best N are written whole: its own count of windows is only
  // part of the run's, and the merge applies -maxe to the best N of all.
  const bool barHere = s.gUseMaxE && !(s.gShards > 0 && !pick.inOrder && !pick.unbounded);
  std::fprintf(result, "%s\n", scanHeader(s.gRmsd).c_str());
  for (Hit& hit : hits) {
    hit.evalue = evalueOf(hit.pvalue, windowsScored);
    if (barHere && hit.evalue > s.gMaxE) continue;
    printHit(result, hit, s.IFragFichName, proteins[hit.protein], m, s.gRmsd);
  }
  std::fprintf(result, "%s\n", windowsLine(windowsScored).c_str());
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
    const double score = shape_score(globdet(query.xyz.data(), p->xyz.data(), np),
                                     query.xyz.data(), p->xyz.data(), np);
    std::fprintf(result, "%13s %13s %s\n", s.IFragFichName.c_str(), name.c_str(),
                 resultLineNumber(score).c_str());
  }
  return allRead;
}

// Where an output named by an option goes: the caller's streams for the
// words that name them, else a file claimed in the registry.
Failure openNamedOutput(OutputRegistry& outputs, const std::string& name,
                        bool allowStderr, const char* what, std::FILE* out,
                        std::FILE* err, std::FILE*& stream) {
  if (name == "stdout" || (allowStderr && name == "stderr")) {
    stream = name == "stdout" ? out : err;
    return std::nullopt;
  }
  return claimOutput(outputs, name, what, out, stream);
}

int fail(std::FILE* err, const Problem& problem) {
  std::fprintf(err, "%s\n", problem.message.c_str());
  return kExitFailure;
}

// Writes the whole result and renames the output files into place.
int finish(OutputRegistry& outputs, const SearchSettings& s, std::FILE* result,
           std::FILE* log, std::FILE* err, int status) {
  if (!outputs.outputs.empty() || result != nullptr) {
    if (result != nullptr && !flushedCleanly(result)) {
      return fail(err, sorryf("cannot write the result to %s: %s", s.OFichName.c_str(),
                              std::strerror(errno)));
    }
    if (log != nullptr && !flushedCleanly(log)) {
      return fail(err, sorryf("cannot write the run summary to %s: %s",
                              s.OLogFichName.c_str(), std::strerror(errno)));
    }
  }
  if (const Failure problem = commitOutputs(outputs)) return fail(err, *problem);
  return status;
}

int mergeRun(const SearchSettings& s, std::FILE* out, std::FILE* err) {
  OutputRegistry outputs;
  for (const auto& file : s.IMergeFichNames) addInput(outputs, file);
  std::FILE* result = nullptr;
  if (const Failure problem =
          openNamedOutput(outputs, s.OFichName, false, "output file", out, err, result)) {
    return fail(err, *problem);
  }
  if (const Failure problem = mergeShards(s.IMergeFichNames,
                                          MergeSettings{s.gTop, s.gUseMin, s.gMin, s.gAbs,
                                                        s.gTopGiven, s.gUseMaxE, s.gMaxE},
                                          result)) {
    return fail(err, *problem);
  }
  return finish(outputs, s, result, nullptr, err, kExitSuccess);
}

}  // namespace

int runTJSearch(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  SearchSettings s;
  switch (parseArgstr(argc, argv, s, err)) {
    case ParseOutcome::kFail:
      return kExitFailure;
    case ParseOutcome::kHelp:
      return printUsage(err) ? kExitSuccess : kExitFailure;
    case ParseOutcome::kHelpOnStdout:
      return printUsage(out) ? kExitSuccess : kExitFailure;
    case ParseOutcome::kVersion:
      std::fprintf(out, "TJSearch %s\n", TJ_VERSION);
      return flushedCleanly(out) ? kExitSuccess : kExitFailure;
    case ParseOutcome::kRun:
      break;
  }
  if (s.gMerge) return mergeRun(s, out, err);
  const bool noProtein =
      (s.IProtFichNames.empty() && s.IProtListFichName.empty()) ||
      std::any_of(s.IProtFichNames.begin(), s.IProtFichNames.end(),
                  [](const std::string& name) { return name.empty(); });
  if (s.IFragFichName.empty() || noProtein) {
    return fail(err, sorry("must specify input data"));
  }

  InputFile query;
  if (!openInput(s.IFragFichName, query)) {
    return fail(err,
                sorryf("cannot open xyz file for query: %s", s.IFragFichName.c_str()));
  }
  std::vector<std::string> proteins;
  if (const Failure listed =
          expandProteins(s.IProtFichNames, s.IProtListFichName, proteins)) {
    return fail(err, *listed);
  }
  if (s.gShards > 0) {
    const auto [begin, end] = shardRange(proteins.size(), s.gShard, s.gShards);
    proteins =
        std::vector<std::string>(proteins.begin() + static_cast<std::ptrdiff_t>(begin),
                                 proteins.begin() + static_cast<std::ptrdiff_t>(end));
  }
  // Every input is one the outputs must not replace: the query, each
  // protein (standard input by what descriptor 0 is), the list.
  OutputRegistry outputs;
  addInput(outputs, query.fd);
  for (const auto& name : proteins) {
    if (name == "-") {
      addInput(outputs, 0);
    } else {
      addInput(outputs, name);
    }
  }
  if (!s.IProtListFichName.empty()) addInput(outputs, s.IProtListFichName);
  std::FILE* log = nullptr;
  std::FILE* result = nullptr;
  if (const Failure problem =
          openNamedOutput(outputs, s.OLogFichName, true, "log file", out, err, log)) {
    return fail(err, *problem);
  }
  if (const Failure problem =
          openNamedOutput(outputs, s.OFichName, false, "output file", out, err, result)) {
    return fail(err, *problem);
  }
  if (!prmtrsSumary(log, s)) {
    return fail(err, sorryf("cannot write the run summary to %s: %s",
                            s.OLogFichName.c_str(), std::strerror(errno)));
  }

  if (s.gVerbose) std::fprintf(err, "Reading %s\n", s.IFragFichName.c_str());
  Trace q;
  if (const Failure problem =
          readPoints(query, s.IFragFichName, s.gPDBxyz, false, q, err)) {
    return fail(err, *problem);
  }
  if (s.gVerbose) std::fprintf(err, "  Read %zu coordinates\n", q.xyz.size() / 3);
  if (s.gScan) {
    // A window score needs a shape: at least five points (four always score
    // +-1) that are not flat or collinear.
    const auto m = static_cast<std::int32_t>(q.xyz.size() / 3);
    if (m < kMinScanQuery) {
      return fail(err, sorryf("the query %s has %d points; a scan needs at least %d",
                              s.IFragFichName.c_str(), m, kMinScanQuery));
    }
    if (degenerate_set(q.xyz.data(), m)) {
      return fail(err, sorryf("the query %s is flat or collinear: no window can be "
                              "compared with it",
                              s.IFragFichName.c_str()));
    }
  }

  // One protein that cannot be read ends the run; among many it is reported,
  // the others are still compared, and their result is kept (status 255).
  const bool allRead = s.gScan ? scanProteins(s, proteins, q, result, err)
                               : compareProteins(s, proteins, q, result, err);
  if (!allRead && proteins.size() == 1) return kExitFailure;
  return finish(outputs, s, result, log, err, allRead ? kExitSuccess : kExitFailure);
}

}  // namespace tj
