// TJSearch -merge: the shard outputs of one scan combined into what one
// unsharded run prints.
#ifndef TJ_SEARCH_MERGE_MODE_H
#define TJ_SEARCH_MERGE_MODE_H

#include <cstdio>

#include "argstr.h"

namespace tj {

/// Merges the shard outputs of -merge into -o; the exit status.
int mergeRun(const SearchSettings& s, std::FILE* out, std::FILE* err);

}  // namespace tj

#endif
