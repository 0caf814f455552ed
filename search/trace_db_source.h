// Trace databases as a source of chains for the scan.
#ifndef TJ_SEARCH_TRACE_DB_SOURCE_H
#define TJ_SEARCH_TRACE_DB_SOURCE_H

#include <memory>
#include <string>
#include <vector>

#include "chain_source.h"
#include "trace_db_reader.h"

namespace tj {

/// What a scan of databases takes: -shard K/N of all their chains (0/0: all),
/// only the chains of -pchain (each must be there, as in a file scan), and
/// only the first model of each entry unless allModels.
struct TraceDbSelection {
  int shard = 0, shards = 0;
  std::vector<std::string> chains;
  bool allModels = false;
};

/// The chains of the databases, in order, as a source for the scan: one item
/// per entry (its chains within the shard).
ChainSource traceDbSource(const std::vector<std::unique_ptr<TraceDb>>& dbs,
                          const TraceDbSelection& selection);

}  // namespace tj

#endif
