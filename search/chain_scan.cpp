// The scan of a source of chains: the windows of each unbroken stretch
// scored a block at a time, the few near the bar looked at closely.
#include "chain_scan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <utility>

#include "chain_break.h"
#include "rmsd.h"
#include "scan_kernel.h"
#include "scan_results.h"
#include "similarity.h"
#include "worker_pool.h"

namespace tj {

namespace {

// What every thread of a scan reads, and the count of windows scored so far
// over all of them (only a lower bound of the run's until the scan ends).
struct ScanRun {
  const ScanSettings& settings;
  const ChainSource& source;
  const std::vector<double>& query;
  int m = 0;
  const QueryNull& null;
  std::atomic<std::uint64_t> windowsSoFar{0};
  // Hits kept outside the workers' best top, over all items: the run stops
  // when they would pass kMaxHeldHits.
  std::atomic<std::size_t> heldSoFar{0};
  std::atomic<bool> tooMany{false};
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
// scores and, for the best top, the best hits of the items it scanned.
struct ScanWorker {
  ScanQuery scan;
  std::vector<double> scores = std::vector<double>(kScanBlock);
  TopHits top;
};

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

// Scores the windows first .. first+count-1 of one chain and keeps its hits.
void scoreStretch(ScanRun& run, ScanWorker& w, const ScanChain& chain, const Hit& where,
                  std::int32_t first, std::int32_t count, ItemResult& result) {
  const HitChoice& c = run.settings.choice;
  const std::vector<std::string>& names = run.source.names;
  const int m = run.m;
  const bool ranked = bestTop(c);
  scoreWindows(w.scan, chain.xyz.data(), first, count, w.scores.data());
  // Most windows fall short by far: only those within the rounding of the
  // bar are rounded to their printed value and looked at closely.
  double below = hitBar(c, w.top);
  for (std::int32_t b = 0; b < count; ++b) {
    const double raw = w.scores[static_cast<std::size_t>(b)];
    if (!(rankKey(c, raw) >= below)) continue;  // also a window without a score (nan)
    Hit hit = where;
    hit.score = printedScore(raw);
    hit.rank = rankKey(c, hit.score);
    hit.start = first + b;
    if (inFileOrder(c) ? hit.rank < c.min : ranked && !keepsHit(w.top, hit, names)) {
      continue;
    }
    // A flat or collinear window has no shape to compare: never a hit.
    const double* window = &chain.xyz[3 * static_cast<std::size_t>(hit.start)];
    if (degenerate_set(window, m)) continue;
    hit.pvalue = hitPvalue(hit.score, run.null);
    // The E-value only grows as windows are counted: a hit already above
    // -maxe stays above it.
    if (c.useMaxE && !ranked && evalueOf(hit.pvalue, run.windowsSoFar.load()) > c.maxE) {
      continue;
    }
    describeHit(hit, chain, run.query, m, run.settings.withRmsd);
    if (ranked) {
      offerHit(w.top, std::move(hit), names);
      below = hitBar(c, w.top);
    } else {
      if (run.heldSoFar.fetch_add(1) >= kMaxHeldHits) {
        run.tooMany = true;
        return;
      }
      result.kept.push_back(std::move(hit));
    }
  }
}

// Loads one item of the source and scans every window of each of its
// chains that lies within one unbroken stretch; reports on err. False when
// the source is found damaged.
bool scanItem(ScanRun& run, ScanWorker& w, std::size_t index, ItemResult& result,
              std::FILE* err) {
  ItemChains item;
  Result<LoadOutcome> load = run.source.load(index, item, err);
  if (!load.ok()) {
    const std::lock_guard<std::mutex> hold(run.brokenLock);
    if (!run.broken) run.broken = std::move(load.problem);
    return false;
  }
  if (load.value == LoadOutcome::kSkipped) return true;
  result.read = true;
  result.skipped = item.someSkipped;
  const int m = run.m;
  for (const ScanChain& chain : item.chains) {
    Hit where;
    where.protein = chain.name;
    where.chain = chain.chain;
    where.model = chain.model;
    const auto stretches =
        unbrokenStretches(chain.xyz, chain.inAngstroms && !run.settings.acrossBreaks);
    std::uint64_t windows = 0;
    for (const auto& [begin, end] : stretches) {
      if (end - begin >= m) windows += static_cast<std::uint64_t>(end - begin - m + 1);
    }
    result.windows += windows;
    run.windowsSoFar += windows;
    for (const auto& [begin, end] : stretches) {
      for (std::int32_t first = begin; first + m <= end && !run.tooMany;
           first += kScanBlock) {
        const std::int32_t count =
            std::min<std::int32_t>(kScanBlock, end - m + 1 - first);
        scoreStretch(run, w, chain, where, first, count, result);
      }
    }
    if (run.tooMany) {
      const std::lock_guard<std::mutex> hold(run.brokenLock);
      if (!run.broken) run.broken = tooManyHits();
      return false;
    }
  }
  return true;
}

}  // namespace

ScanFound scanChains(const ScanSettings& settings, const ChainSource& source,
                     const std::vector<double>& query, std::FILE* err) {
  ScanFound found;
  found.null = fitQueryNull(query);
  ScanRun run{settings, source, query, static_cast<int>(query.size() / 3), found.null};
  std::vector<ItemResult> results(source.items);
  const auto threads = static_cast<unsigned>(
      std::max<std::size_t>(1, std::min<std::size_t>(settings.threads, source.items)));
  std::vector<ScanWorker> workers(threads);
  for (ScanWorker& w : workers) {
    w.scan = makeScanQuery(query.data(), run.m);
    w.top.capacity = settings.choice.top;
  }
  Progress progress = startProgress(err, "proteins", source.items);
  inListOrder(
      source.items, threads, err,
      [&](unsigned worker, std::size_t index, std::FILE* to) {
        return scanItem(run, workers[worker], index, results[index], to);
      },
      [&](std::size_t) { advanceProgress(progress, 1); }, &progress);
  clearProgress(progress);
  if (run.broken) {
    found.allRead = false;
    found.broken = std::move(run.broken);
    return found;
  }
  std::vector<std::vector<Hit>> perItem;
  perItem.reserve(results.size());
  for (ItemResult& item : results) {
    found.allRead = found.allRead && item.read && !item.skipped;
    found.anyRead = found.anyRead || item.read;
    found.windows += item.windows;
    perItem.push_back(std::move(item.kept));
  }
  if (!found.anyRead) return found;
  std::vector<TopHits> perWorker;
  for (ScanWorker& w : workers) perWorker.push_back(std::move(w.top));
  found.hits =
      chosenHits(settings.choice, std::move(perItem), std::move(perWorker), source.names);
  applyEvalues(settings.choice, settings.shard, found.windows, found.hits);
  return found;
}

}  // namespace tj
