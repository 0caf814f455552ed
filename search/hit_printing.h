// The table a scan prints: its header, one tab-separated row per hit, and
// the closing line with the windows scored.
#ifndef TJ_SEARCH_HIT_PRINTING_H
#define TJ_SEARCH_HIT_PRINTING_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "hits.h"

namespace tj {

/// Writes the table of the hits of a scan of queryName (m points) over the
/// proteins of names; withRmsd adds the RMSD column. A shard's record line
/// (scan_results.h), when not empty, comes right after the header.
void printHits(std::FILE* out, const std::vector<Hit>& hits, std::uint64_t windows,
               const std::string& queryName, const std::vector<std::string>& names, int m,
               bool withRmsd, const std::string& recorded);

}  // namespace tj

#endif
