// A TJSearch run with a query (-if): its inputs and outputs made ready, the
// query read, then the whole comparison or the scan.
#ifndef TJ_SEARCH_QUERY_RUN_H
#define TJ_SEARCH_QUERY_RUN_H

#include <cstdio>

#include "argstr.h"

namespace tj {

/// Runs the comparison (or, with -scan, the scan) of the query with the
/// proteins; the exit status.
int queryRun(const SearchSettings& s, std::FILE* out, std::FILE* err);

}  // namespace tj

#endif
