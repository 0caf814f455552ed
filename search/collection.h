// Collections of proteins for the search: the list from folders and list
// files, its shards, and the merging of shard outputs.
#ifndef TJ_SEARCH_COLLECTION_H
#define TJ_SEARCH_COLLECTION_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "file_lists.h"
#include "hit_selection.h"
#include "problem.h"

namespace tj {

/// The K-th (1-based) of N nearly equal contiguous parts of total items.
std::pair<std::size_t, std::size_t> shardRange(std::size_t total, int k, int n);

/// How shard outputs are merged: by the scan's own choice of hits, with
/// E-values those of one run over all the shards' windows.
using MergeSettings = HitChoice;

/// Combines shard outputs into what one unsharded run prints and writes it
/// to out. The shards are checked first: each file given once, every header
/// the same (its columns found by name), no line cut short or longer than
/// 64 KiB, every row of the same query and with values a scan can print,
/// the closing windows line last, and every shard's record of its run (the
/// line after the header) saying the same options, or none recording any.
/// An empty file is no shard. The rows are read as they come: a ranked
/// merge holds twice its best top at most, one of -min or -maxe alone
/// kMaxHeldHits. Rows kept in file order (-min) come in shard order when the
/// shards record it; shards of the split that are not given are warned of
/// on warnings (when not null). On a problem nothing is written.
Failure mergeShards(const std::vector<std::string>& files, const MergeSettings& settings,
                    std::FILE* out, std::FILE* warnings = nullptr);

}  // namespace tj

#endif
