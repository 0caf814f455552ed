// TJSearch command: parse, open the query, create the outputs, read the
// query, then compare it with each protein: whole against whole when the
// sizes agree, or, with -scan, against every window of each chain of each
// protein, on several threads.
#include "command.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>  // for free
#include <cstring>  // for strerror
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "argstr.h"
#include "chain_break.h"
#include "chain_source.h"
#include "collection.h"
#include "hits.h"
#include "memory_stream.h"
#include "null_model.h"
#include "outputs.h"
#include "read.h"
#include "result_line.h"
#include "rmsd.h"
#include "scan_kernel.h"
#include "scan_results.h"
#include "selection.h"
#include "similarity.h"
#include "stdstreams.h"
#include "text_escape.h"
#include "threads.h"
#include "trace_db.h"
#include "tsv.h"

namespace tj {

namespace {

// One input read into whole x y z points; inAngstroms for a structure file,
// whose distances have a unit (coordinate text has none).
struct ReadTrace {
  Trace trace;
  bool inAngstroms = false;
};

// Reads one input into whole x y z points: a structure file (PDB or mmCIF,
// by content) gives the selected alpha carbons with their residues,
// anything else is coordinate text (warned about on warnings where it says
// more than its data).
Failure readPoints(StructureInput& input, const std::string& name, bool pdbxyz,
                   const Selection& selection, bool withResidues, ReadTrace& read,
                   std::FILE* warnings) {
  read.trace.keepResidues = withResidues;
  const ReadRequest request{selection, pdbxyz ? CoordinateText::kFixedColumns
                                              : CoordinateText::kBlankSeparated};
  const Failure problem = readStructure(input, name, request, read.trace, warnings);
  read.inAngstroms = read.trace.format != StructureFormat::kCoordinateText;
  return problem;
}

// Opens and reads one protein; reports on err why not.
std::optional<ReadTrace> readProtein(const std::string& name, const SearchSettings& s,
                                     const Selection& selection, bool withResidues,
                                     std::FILE* err) {
  StructureInput protein;
  if (openStructure(name, protein)) {
    std::fprintf(
        err, "%s\n",
        sorryf("cannot open protein file to scan: %s", name.c_str()).message.c_str());
    return std::nullopt;
  }
  if (s.gVerbose) std::fprintf(err, "Reading %s\n", name.c_str());
  ReadTrace p;
  if (const Failure problem =
          readPoints(protein, name, s.gPDBxyz, selection, withResidues, p, err)) {
    std::fprintf(err, "%s\n", problem->message.c_str());
    return std::nullopt;
  }
  if (s.gVerbose) std::fprintf(err, "  Read %zu coordinates\n", p.trace.xyz.size() / 3);
  return p;
}

// Fills in what a hit's row shows: the residues at the window's ends and,
// when asked, the RMSD of the window after superposition.
void describeHit(Hit& hit, const ScanChain& chain, const std::vector<double>& query,
                 int m, bool withRmsd) {
  hit.first = pointLabel(chain, hit.start);
  hit.last = pointLabel(chain, hit.start + m - 1);
  if (withRmsd) {
    hit.rmsd = rmsd(query.data(), &chain.xyz[3 * static_cast<std::size_t>(hit.start)], m);
  }
}

void printHit(std::FILE* out, const Hit& h, const std::string& queryName,
              const std::string& proteinName, int m, bool withRmsd) {
  std::fprintf(out, "%s\t%s\t%s\t%s\t%d\t%d\t%s\t%s\t%lf", tsvField(queryName).c_str(),
               tsvField(proteinName).c_str(), tsvField(h.chain).c_str(),
               modelText(h.model).c_str(), h.start + 1, h.start + m,
               tsvField(h.first).c_str(), tsvField(h.last).c_str(), h.score);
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
  std::size_t top = 10;
};

// What every thread of a scan reads, and the count of windows scored so far
// over all of them (only a lower bound of the run's until the scan ends).
// A damaged source stops every thread.
struct ScanRun {
  const SearchSettings& s;
  const ChainSource& source;
  const Trace& query;
  int m = 0;
  HitSelection pick;
  std::atomic<std::uint64_t> windowsSoFar{0};
  std::atomic<std::size_t> nextItem{0};
  std::atomic<bool> stop{false};
  std::mutex brokenLock{};
  Failure broken{};
};

// What one item's scan gives.
struct ItemResult {
  bool read = false;
  bool skipped = false;  // a protein of it was reported and left out
  std::uint64_t windows = 0;
  std::vector<Hit> kept;  // -min or unbounded: its hits in chain and window order
};

// One thread's own part of a scan: its query workspace, its block of
// scores and, for -top, the best hits of the items it scanned.
struct ScanWorker {
  ScanQuery scan;
  std::vector<double> scores = std::vector<double>(kScanBlock);
  TopHits top;
};

// What the items' scans report on standard error, written in list order
// as soon as every item before has been reported.
struct OrderedReports {
  std::mutex lock;
  std::vector<std::string> texts;
  std::vector<char> ready;
  std::size_t next = 0;
  std::FILE* err = nullptr;
};

// Writes what item index reported, and then, for each item whose turn has
// come, what it reported followed by inOrder(item).
template <typename InOrder>
void report(OrderedReports& reports, std::size_t index, std::string text,
            InOrder& inOrder) {
  const std::lock_guard<std::mutex> hold(reports.lock);
  reports.texts[index] = std::move(text);
  reports.ready[index] = 1;
  while (reports.next < reports.ready.size() && reports.ready[reports.next]) {
    std::string& ready = reports.texts[reports.next];
    std::fwrite(ready.data(), 1, ready.size(), reports.err);
    std::string().swap(ready);
    inOrder(reports.next);
    ++reports.next;
  }
}

// Scores the windows first .. first+count-1 of one chain and keeps its hits.
void scoreStretch(ScanRun& run, ScanWorker& w, const ScanChain& chain, const Hit& where,
                  std::int32_t first, std::int32_t count, ItemResult& result) {
  const SearchSettings& s = run.s;
  const HitSelection& pick = run.pick;
  const std::vector<std::string>& names = run.source.names;
  const int m = run.m;
  scoreWindows(w.scan, chain.xyz.data(), first, count, w.scores.data());
  // Most windows fall short by far: only those within the rounding of the
  // bar (-min, or the worst of a full -top heap) are rounded to their
  // printed value and looked at closely. The bar only rises as hits come.
  const bool ranked = !pick.inOrder && !pick.unbounded;
  const auto bar = [&] {
    double at = s.gUseMin ? s.gMin - kBarRounding : -HUGE_VAL;
    if (ranked && w.top.heap.size() == w.top.capacity) {
      at = std::max(at, w.top.heap.front().rank - kBarRounding);
    }
    return at;
  };
  double below = bar();
  for (std::int32_t b = 0; b < count; ++b) {
    const double raw = w.scores[static_cast<std::size_t>(b)];
    const double key = s.gAbs ? std::fabs(raw) : raw;
    if (!(key >= below)) continue;  // also a window without a score (nan)
    Hit hit = where;
    hit.score = printedScore(raw);
    hit.rank = s.gAbs ? std::fabs(hit.score) : hit.score;
    hit.start = first + b;
    if (pick.inOrder ? hit.rank < s.gMin
                     : !pick.unbounded && !keepsHit(w.top, hit, names)) {
      continue;
    }
    // A flat or collinear window has no shape to compare: never a hit.
    const double* window = &chain.xyz[3 * static_cast<std::size_t>(hit.start)];
    if (degenerate_set(window, m)) continue;
    hit.pvalue = hitPvalue(hit.score, m);
    // The E-value only grows as windows are counted: a hit already above
    // -maxe stays above it.
    if (s.gUseMaxE && (pick.inOrder || pick.unbounded) &&
        evalueOf(hit.pvalue, run.windowsSoFar.load()) > s.gMaxE) {
      continue;
    }
    describeHit(hit, chain, run.query.xyz, m, s.gRmsd);
    if (pick.inOrder || pick.unbounded) {
      result.kept.push_back(std::move(hit));
    } else {
      offerHit(w.top, std::move(hit), names);
      below = bar();
    }
  }
}

// Loads one item of the source and scans every window of each of its
// chains that lies within one unbroken stretch; reports on err.
void scanItem(ScanRun& run, ScanWorker& w, std::size_t index, ItemResult& result,
              std::FILE* err) {
  const SearchSettings& s = run.s;
  ItemChains item;
  Problem broken;
  switch (run.source.load(index, item, err, broken)) {
    case LoadOutcome::kRead:
      break;
    case LoadOutcome::kSkipped:
      return;
    case LoadOutcome::kBroken: {
      const std::lock_guard<std::mutex> hold(run.brokenLock);
      if (!run.broken) run.broken = std::move(broken);
      run.stop = true;
      return;
    }
  }
  result.read = true;
  result.skipped = item.someSkipped;
  const int m = run.m;
  for (const ScanChain& chain : item.chains) {
    Hit where;
    where.protein = chain.name;
    where.chain = chain.chain;
    where.model = chain.model;
    const auto stretches = unbrokenStretches(chain.xyz, chain.inAngstroms && !s.gBreaks);
    std::uint64_t windows = 0;
    for (const auto& [begin, end] : stretches) {
      if (end - begin >= m) windows += static_cast<std::uint64_t>(end - begin - m + 1);
    }
    result.windows += windows;
    run.windowsSoFar += windows;
    for (const auto& [begin, end] : stretches) {
      for (std::int32_t first = begin; first + m <= end; first += kScanBlock) {
        const std::int32_t count =
            std::min<std::int32_t>(kScanBlock, end - m + 1 - first);
        scoreStretch(run, w, chain, where, first, count, result);
      }
    }
  }
}

// The threads of a scan: every usable core unless -threads says otherwise,
// and never more than there are items.
unsigned scanThreads(const SearchSettings& s, std::size_t items) {
  unsigned threads = s.gThreads;
  if (threads == 0) threads = usableCores();
  return static_cast<unsigned>(
      std::clamp<std::size_t>(std::min<std::size_t>(threads, items), 1, kMaxThreads));
}

// Runs work(thread, index, messages) for every index below count on
// threads, each taking the next index; what each writes to messages goes to
// err in index order, each followed by inOrder(index), called in index
// order one at a time. Stops taking indexes once stop is set.
template <typename Work, typename InOrder>
void inListOrder(unsigned threads, std::size_t count, std::FILE* err,
                 const std::atomic<bool>& stop, Work work, InOrder inOrder) {
  OrderedReports reports;
  reports.texts.resize(count);
  reports.ready.resize(count, 0);
  reports.err = err;
  std::atomic<std::size_t> next{0};
  const auto loop = [&](unsigned thread) {
    for (;;) {
      const std::size_t index = next++;
      if (index >= count || stop) break;
      MemoryStream messages;
      std::FILE* to = messages.stream != nullptr ? messages.stream : err;
      work(thread, index, to);
      report(reports, index, messages.text(), inOrder);
    }
  };
  if (threads == 1) {
    loop(0);
  } else {
    std::vector<std::thread> running;
    for (unsigned t = 0; t < threads; ++t) running.emplace_back(loop, t);
    for (std::thread& t : running) t.join();
  }
}

// What a scan found out about its source.
struct ScanOutcome {
  bool allRead = true;  // no item was skipped
  Failure broken;       // a damaged source: nothing was written
};

// Scans every item of the source. The items are loaded and scanned on
// several threads, each taking the next item; what they report and what
// they find are put back in list order, so that the output is that of one
// thread. Nothing is written until the scan has ended (E-values need every
// window counted); a run that reads no item, or finds its source damaged,
// writes nothing.
ScanOutcome scanSource(const SearchSettings& s, const ChainSource& source,
                       const Trace& query, std::FILE* result, std::FILE* err) {
  ScanRun run{s, source, query, 0, HitSelection{}};
  const std::vector<std::string>& names = source.names;
  run.m = static_cast<int>(query.xyz.size() / 3);
  run.pick.inOrder = s.gUseMin;
  run.pick.unbounded = !s.gUseMin && s.gUseMaxE && !s.gTopGiven;
  run.pick.top = s.gTop;
  std::vector<ItemResult> results(source.items);
  const unsigned threads = scanThreads(s, source.items);
  std::vector<ScanWorker> workers(threads);
  for (ScanWorker& w : workers) {
    w.scan = makeScanQuery(query.xyz.data(), run.m);
    w.top.capacity = s.gTop;
  }
  inListOrder(
      threads, source.items, err, run.stop,
      [&](unsigned thread, std::size_t index, std::FILE* to) {
        scanItem(run, workers[thread], index, results[index], to);
      },
      [](std::size_t) {});
  if (run.broken) return ScanOutcome{false, std::move(run.broken)};

  ScanOutcome outcome;
  bool anyRead = false;
  std::uint64_t windowsScored = 0;
  std::vector<Hit> hits;
  for (ItemResult& item : results) {
    outcome.allRead = outcome.allRead && item.read && !item.skipped;
    anyRead = anyRead || item.read;
    windowsScored += item.windows;
    if (run.pick.inOrder || run.pick.unbounded) {
      hits.insert(hits.end(), std::make_move_iterator(item.kept.begin()),
                  std::make_move_iterator(item.kept.end()));
    }
  }
  if (!anyRead) return outcome;
  const auto before = [&](const Hit& x, const Hit& y) { return hitBefore(x, y, names); };
  if (run.pick.unbounded) {
    std::sort(hits.begin(), hits.end(), before);
  } else if (!run.pick.inOrder) {
    // The best of each thread's best are the best of all.
    TopHits top;
    top.capacity = s.gTop;
    for (ScanWorker& w : workers) {
      for (Hit& hit : w.top.heap) offerHit(top, std::move(hit), names);
    }
    hits = sortedHits(std::move(top), names);
  }
  // A shard's best N are written whole: its own count of windows is only
  // part of the run's, and the merge applies -maxe to the best N of all.
  const bool barHere =
      s.gUseMaxE && !(s.gShards > 0 && !run.pick.inOrder && !run.pick.unbounded);
  std::fprintf(result, "%s\n", scanHeader(s.gRmsd).c_str());
  for (Hit& hit : hits) {
    hit.evalue = evalueOf(hit.pvalue, windowsScored);
    if (barHere && hit.evalue > s.gMaxE) continue;
    printHit(result, hit, s.IFragFichName, names[hit.protein], run.m, s.gRmsd);
  }
  std::fprintf(result, "%s\n", windowsLine(windowsScored).c_str());
  return outcome;
}

// The chains of every chosen chain (of every model) of each protein file:
// a coordinate text file is one chain without residues.
LoadOutcome loadProteinFile(const SearchSettings& s, const std::string& name,
                            ItemChains& out, std::FILE* err) {
  Selection every;
  every.allChains = true;
  every.allModels = s.gAllModels;
  auto protein = readProtein(name, s, every, true, err);
  if (!protein) return LoadOutcome::kSkipped;
  std::vector<Trace> chains;
  if (!protein->inAngstroms) {
    chains.push_back(std::move(protein->trace));
  } else if (const Failure problem =
                 splitChains(name, protein->trace, s.gProteinChains, chains)) {
    std::fprintf(err, "%s\n", problem->message.c_str());
    return LoadOutcome::kSkipped;
  }
  for (Trace& trace : chains) {
    ScanChain& chain = out.chains.emplace_back();
    chain.xyz = std::move(trace.xyz);
    chain.inAngstroms = protein->inAngstroms;
    chain.residues = std::move(trace.residues);
    if (!trace.chains.empty()) {
      chain.chain = trace.chains.front();
      chain.model = trace.chainModels.front();
    }
  }
  return LoadOutcome::kRead;
}

// The protein files of the list as a source for the scan, one item each.
ChainSource fileSource(const SearchSettings& s,
                       const std::vector<std::string>& proteins) {
  ChainSource source;
  source.names = proteins;
  source.items = proteins.size();
  source.load = [&s, &proteins](std::size_t item, ItemChains& out, std::FILE* err,
                                Problem&) {
    const LoadOutcome outcome = loadProteinFile(s, proteins[item], out, err);
    for (ScanChain& chain : out.chains) chain.name = item;
    return outcome;
  };
  return source;
}

// Whole query against whole protein, for each protein of the query's size;
// returns false when any protein could not be read.
bool compareProteins(const SearchSettings& s, const std::vector<std::string>& proteins,
                     const Trace& query, std::FILE* result, std::FILE* err) {
  const auto nq = static_cast<std::int32_t>(query.xyz.size() / 3);
  bool allRead = true;
  for (const auto& name : proteins) {
    const auto read = readProtein(name, s, Selection{}, false, err);
    if (!read) {
      allRead = false;
      continue;
    }
    const Trace* p = &read->trace;
    const auto np = static_cast<std::int32_t>(p->xyz.size() / 3);
    // Different sizes are not an error: nothing to compare, nothing printed.
    if (np != nq) {
      if (s.gVerbose) std::fprintf(err, "Input data of different size %d %d \n", nq, np);
      continue;
    }
    const double score = shape_score(globdet(query.xyz.data(), p->xyz.data(), np),
                                     query.xyz.data(), p->xyz.data(), np);
    // A name is printed as it is, but for the bytes that would break the line.
    std::fprintf(
        result, "%13s %13s %s\n", escapeText(s.IFragFichName, TextEscape::kLine).c_str(),
        escapeText(name, TextEscape::kLine).c_str(), resultLineNumber(score).c_str());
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

// The proteins of -ip and -ipl, and the inputs an output must not replace
// (each protein, standard input by what descriptor 0 is, the list).
Failure listProteins(const SearchSettings& s, OutputRegistry& outputs,
                     std::vector<std::string>& proteins) {
  if (const Failure listed =
          expandProteins(s.IProtFichNames, s.IProtListFichName, proteins))
    return listed;
  if (s.gShards > 0) {
    const auto [begin, end] = shardRange(proteins.size(), s.gShard, s.gShards);
    proteins =
        std::vector<std::string>(proteins.begin() + static_cast<std::ptrdiff_t>(begin),
                                 proteins.begin() + static_cast<std::ptrdiff_t>(end));
  }
  for (const auto& name : proteins) {
    if (name == "-") {
      addInput(outputs, 0);
    } else {
      addInput(outputs, name);
    }
  }
  if (!s.IProtListFichName.empty()) addInput(outputs, s.IProtListFichName);
  return std::nullopt;
}

bool noProteinNamed(const SearchSettings& s) {
  return (s.IProtFichNames.empty() && s.IProtListFichName.empty()) ||
         std::any_of(s.IProtFichNames.begin(), s.IProtFichNames.end(),
                     [](const std::string& name) { return name.empty(); });
}

// -makedb: reads every protein once, on several threads, and writes the
// chains a scan would take of each (the chosen chains, of the first or of
// every model) to the database, in list order. A protein that cannot be
// read is reported and left out (status 255 at the end); when none can be,
// no database is written.
int makeDbRun(const SearchSettings& s, std::FILE* out, std::FILE* err) {
  if (noProteinNamed(s)) return fail(err, sorry("must specify input data"));
  OutputRegistry outputs;
  std::vector<std::string> proteins;
  if (const Failure listed = listProteins(s, outputs, proteins))
    return fail(err, *listed);
  std::FILE* stream = nullptr;
  if (const Failure problem =
          claimOutput(outputs, s.OMakeDbFichName, "trace database", out, stream)) {
    return fail(err, *problem);
  }
  TraceDbWriter db;
  beginTraceDb(db, stream, static_cast<std::int64_t>(std::time(nullptr)));
  const ChainSource files = fileSource(s, proteins);
  std::vector<ItemChains> read(proteins.size());
  std::vector<char> loaded(proteins.size(), 0);
  bool allRead = true;
  const std::atomic<bool> never{false};
  inListOrder(
      scanThreads(s, proteins.size()), proteins.size(), err, never,
      [&](unsigned, std::size_t index, std::FILE* to) {
        Problem unused;
        loaded[index] = files.load(index, read[index], to, unused) == LoadOutcome::kRead;
      },
      [&](std::size_t index) {
        if (!loaded[index]) {
          allRead = false;
        } else if (const Failure refused =
                       addTraceDbEntry(db, proteins[index], read[index].chains)) {
          std::fprintf(err, "%s\n", refused->message.c_str());
          allRead = false;
        }
        ItemChains().chains.swap(read[index].chains);
      });
  if (db.entries.empty()) {
    return fail(err, sorryf("no protein could be read: no trace database %s written",
                            s.OMakeDbFichName.c_str()));
  }
  finishTraceDb(db, s.gAllModels);
  if (!flushedCleanly(stream)) {
    return fail(err, sorryf("cannot write trace database %s: %s",
                            s.OMakeDbFichName.c_str(), std::strerror(errno)));
  }
  if (const Failure problem = commitOutputs(outputs)) return fail(err, *problem);
  if (s.gVerbose) {
    std::fprintf(
        err, "Wrote trace database %s: %zu of %zu files, %llu chains, %llu residues\n",
        s.OMakeDbFichName.c_str(), db.entries.size(), proteins.size(),
        static_cast<unsigned long long>(db.chains),
        static_cast<unsigned long long>(db.points));
  }
  return allRead ? kExitSuccess : kExitFailure;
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
  if (s.gMakeDb) return makeDbRun(s, out, err);
  const bool fromDbs = !s.IDbFichNames.empty() && s.gScan;
  if (fromDbs && !(s.IProtFichNames.empty() && s.IProtListFichName.empty())) {
    return fail(err, sorry("a scan reads either protein files (-ip, -ipl) or trace "
                           "databases (-db), not both"));
  }
  if (s.IFragFichName.empty() || (!fromDbs && noProteinNamed(s))) {
    return fail(err, sorry("must specify input data"));
  }

  StructureInput query;
  if (openStructure(s.IFragFichName, query)) {
    return fail(err,
                sorryf("cannot open xyz file for query: %s", s.IFragFichName.c_str()));
  }
  // Every input is one the outputs must not replace: the query, each
  // protein or database, the list.
  OutputRegistry outputs;
  addInput(outputs, query.fd);
  std::vector<std::string> proteins;
  std::vector<std::unique_ptr<TraceDb>> dbs;
  if (!fromDbs) {
    if (const Failure listed = listProteins(s, outputs, proteins))
      return fail(err, *listed);
  }
  // A database is checked whole (header, names, index) before anything is
  // written.
  for (const std::string& path : fromDbs ? s.IDbFichNames : std::vector<std::string>{}) {
    auto& db = dbs.emplace_back(std::make_unique<TraceDb>());
    if (const Failure problem = openTraceDb(path, *db)) return fail(err, *problem);
    addInput(outputs, db->fd);
    if (s.gVerbose) std::fprintf(err, "%s\n", traceDbSummary(*db).c_str());
    if (s.gAllModels && !db->allModels) {
      std::fprintf(err,
                   "Warning: trace database %s holds the first model of each structure "
                   "only (built without -allmodels)\n",
                   path.c_str());
    }
  }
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
  Selection queryChain;
  if (!s.gQueryChain.empty()) queryChain.chains = {s.gQueryChain};
  ReadTrace read;
  if (const Failure problem =
          readPoints(query, s.IFragFichName, s.gPDBxyz, queryChain, false, read, err)) {
    return fail(err, *problem);
  }
  const Trace& q = read.trace;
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
  bool allRead = true;
  std::size_t named = proteins.size();
  if (s.gScan) {
    const ChainSource source =
        fromDbs ? traceDbSource(dbs, TraceDbSelection{s.gShard, s.gShards,
                                                      s.gProteinChains, s.gAllModels})
                : fileSource(s, proteins);
    named = source.names.size();
    ScanOutcome scanned = scanSource(s, source, q, result, err);
    if (scanned.broken) return fail(err, *scanned.broken);
    allRead = scanned.allRead;
  } else {
    allRead = compareProteins(s, proteins, q, result, err);
  }
  if (!allRead && named == 1) return kExitFailure;
  return finish(outputs, s, result, log, err, allRead ? kExitSuccess : kExitFailure);
}

}  // namespace tj
