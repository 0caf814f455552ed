// TJSearch -makedb: every protein read once and the chains a scan would take
// of each written to a trace database.
#ifndef TJ_SEARCH_MAKEDB_MODE_H
#define TJ_SEARCH_MAKEDB_MODE_H

#include <cstdio>

#include "argstr.h"

namespace tj {

/// Builds the database of -makedb from the proteins of -ip and -ipl; the
/// exit status.
int makeDbRun(const SearchSettings& s, std::FILE* out, std::FILE* err);

}  // namespace tj

#endif
