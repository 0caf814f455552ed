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
#include "problem.h"

namespace tj {

/// The K-th (1-based) of N nearly equal contiguous parts of total items.
std::pair<std::size_t, std::size_t> shardRange(std::size_t total, int k, int n);

/// How shard outputs are merged: as the scan ranked them (the best top by
/// score, or by its magnitude with byMagnitude), or with useMin every row at
/// or above min in the files' order; E-values are those of one run over all
/// the shards' windows, and -maxe applies to them.
struct MergeSettings {
  std::size_t top = 10;
  bool useMin = false;
  double min = 0.0;
  bool byMagnitude = false;
  bool topGiven = false;  // -top given: with -maxe, the best top, then the E-value bar
  bool useMaxE = false;   // -maxe: only hits of E-value at most maxE
  double maxE = 0.0;
};

/// Combines shard outputs into what one unsharded run prints and writes it
/// to out. The shards are checked first: each file given once, every header
/// the same (its columns found by name), no line cut short, every row of the
/// same query and with values a scan can print. An empty file is a shard
/// that found nothing. On a problem nothing is written.
Failure mergeShards(const std::vector<std::string>& files, const MergeSettings& settings,
                    std::FILE* out);

}  // namespace tj

#endif
