// TJSearch -scan: the query against every window of each chain of each
// protein file, or of each entry of trace databases (-db), printed as a
// table of the hits kept.
#ifndef TJ_SEARCH_SCAN_MODE_H
#define TJ_SEARCH_SCAN_MODE_H

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "argstr.h"
#include "outputs.h"
#include "problem.h"
#include "trace.h"
#include "trace_db_reader.h"

namespace tj {

/// True when the scan reads trace databases (-db) instead of protein files.
bool scansDatabases(const SearchSettings& s);

/// Opens each database of -db and checks it whole (header, names, index)
/// before anything is written, recording it as an input no output may
/// replace; -v describes each on err.
Failure openScanDatabases(const SearchSettings& s, OutputRegistry& outputs,
                          std::vector<std::unique_ptr<TraceDb>>& dbs, std::FILE* err);

/// The problem of a query no window can be compared with: fewer than
/// kMinScanQuery points (four always score +-1), or flat or collinear.
Failure scanQueryProblem(const SearchSettings& s, const Trace& query);

/// What a scan found out about its source.
struct ScanOutcome {
  bool allRead = true;    // no item was skipped
  std::size_t named = 0;  // proteins named: files or database entries
  Failure broken;         // a damaged source: nothing was written
};

/// Scans the proteins (or, with -db, the databases) and writes the table of
/// hits to result. Nothing is written until the scan has ended (E-values
/// need every window counted); a run that reads no item, or finds its
/// source damaged, writes nothing. With a report stream, the scan's page
/// goes there too.
ScanOutcome scanProteins(const SearchSettings& s,
                         const std::vector<std::string>& proteins,
                         const std::vector<std::unique_ptr<TraceDb>>& dbs,
                         const Trace& query, std::FILE* result, std::FILE* report,
                         std::FILE* err);

}  // namespace tj

#endif
