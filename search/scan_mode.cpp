// The scan mode of TJSearch.
#include "scan_mode.h"

#include <utility>

#include "chain_scan.h"
#include "file_source.h"
#include "hit_printing.h"
#include "memory_stream.h"
#include "run_files.h"
#include "scan_kernel.h"
#include "scan_report.h"
#include "scan_results.h"
#include "similarity.h"
#include "trace_db_source.h"

namespace tj {

// Runs a scan from its inputs to the printed table, reading either trace databases or protein
// files. scanProteins wraps both kinds in one ChainSource, gives it to scanChains with the query's
// points, and prints only what comes back. It checks neither the databases nor the query itself,
// so openScanDatabases and scanQueryProblem belong before it.
bool scansDatabases(const SearchSettings& s) {
  return !s.IDbFichNames.empty() && s.gScan;
}

// Stops at the first database that fails; those opened before it stay in dbs and registered in
// outputs.
Failure openScanDatabases(const SearchSettings& s, OutputRegistry& outputs,
                          std::vector<std::unique_ptr<TraceDb>>& dbs, std::FILE* err) {
  for (const std::string& path : s.IDbFichNames) {
    // Each TraceDb has its own allocation, so its address holds while dbs grows. The entry is
    // added before opening, so a failure leaves it as the last element.
    auto& db = dbs.emplace_back(std::make_unique<TraceDb>());
    if (const Failure problem = openTraceDb(path, *db)) return problem;
    addInput(outputs, db->fd);
    if (s.gVerbose) std::fprintf(err, "%s\n", traceDbSummary(*db).c_str());
    if (s.gAllModels && !db->allModels) {
      std::fprintf(err,
                   "Warning: trace database %s holds the first model of each structure "
                   "only (built without -allmodels)\n",
                   path.c_str());
    }
  }
  return std::nullopt;
}

Failure scanQueryProblem(const SearchSettings& s, const Trace& query) {
  // Three numbers per point: 15 numbers make 5 points, the fewest accepted.
  const auto m = static_cast<std::int32_t>(query.xyz.size() / 3);
  if (m < kMinScanQuery) {
    return sorryf("the query %s has %d points; a scan needs at least %d",
                  s.IFragFichName.c_str(), m, kMinScanQuery);
  }
  // Such a query has a covariance determinant of zero, which scoreWindows multiplies into the
  // divisor of every score.
  if (degenerate_set(query.xyz.data(), m)) {
    return sorryf(
        "the query %s is flat or collinear: no window can be "
        "compared with it",
        s.IFragFichName.c_str());
  }
  return std::nullopt;
}

ScanOutcome scanProteins(const SearchSettings& s,
                         const std::vector<std::string>& proteins,
                         const std::vector<std::unique_ptr<TraceDb>>& dbs,
                         const Trace& query, std::FILE* result, std::FILE* report,
                         std::FILE* err) {
  // With databases the proteins list goes unused, and the shard and chain selection is passed
  // here; a file source takes them from s.
  const ChainSource source =
      scansDatabases(s)
          ? traceDbSource(dbs, TraceDbSelection{s.gShard, s.gShards, s.gProteinChains,
                                                s.gAllModels})
          : fileSource(s, proteins);
  ScanSettings settings;
  settings.choice = hitChoiceOf(s);
  settings.acrossBreaks = s.gBreaks;
  settings.withRmsd = s.gRmsd;
  settings.shard = s.gShards > 0;
  // The thread count depends on the number of items, so the source has to exist first.
  settings.threads = runThreads(s, source.items);
  ScanFound found = scanChains(settings, source, query.xyz, err);
  if (s.gVerbose) std::fprintf(err, "%s\n", queryNullSummary(found.null).c_str());
  ScanOutcome outcome;
  outcome.named = source.names.size();
  outcome.allRead = found.allRead;
  // Returns before any printing, so result and report stay untouched; named and allRead are
  // already set.
  if (found.broken) {
    outcome.broken = std::move(found.broken);
    return outcome;
  }
  // A shard whose part of the list holds no protein is still a part of the
  // scan: its output, without rows, is what the merge needs of it.
  if (found.anyRead || (s.gShards > 0 && source.items == 0)) {
    const int m = static_cast<int>(query.xyz.size() / 3);
    // A shard says what run it is part of, for the merge to check.
    const std::string recorded =
        s.gShards > 0 ? shardLine(shardRecordOf(s, query.xyz)) : "";
    if (report == nullptr) {
      printHits(result, found.hits, found.windows, s.IFragFichName, source.names, m,
                s.gRmsd, recorded);
    } else {
      // The table is printed once, for the result and the page alike.
      MemoryStream table;
      printHits(table.stream, found.hits, found.windows, s.IFragFichName, source.names, m,
                s.gRmsd, recorded);
      const std::string text = table.text();
      std::fwrite(text.data(), 1, text.size(), result);
      // A null source leaves the page with the table alone, as scanPage then draws no chains.
      const std::string page = scanPage(s.IFragFichName, text, found.hits,
                                        scansDatabases(s) ? nullptr : &source, m);
      std::fwrite(page.data(), 1, page.size(), report);
    }
  }
  return outcome;
}

}  // namespace tj
