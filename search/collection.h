// Collections of proteins for the search: the list from folders and list
// files, its shards, and the merging of shard outputs.
#ifndef TJ_SEARCH_COLLECTION_H
#define TJ_SEARCH_COLLECTION_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace tj {

/// The proteins named by -ip (a folder stands for its structure and
/// coordinate files, in sorted order) followed by the paths of the -ipl list
/// (one per line; blank lines and lines starting with # skipped). False
/// after a message when a folder or the list cannot be read.
bool expandProteins(const std::vector<std::string>& names, const std::string& listFile,
                    std::vector<std::string>& proteins, std::FILE* err);

/// The K-th (1-based) of N nearly equal contiguous parts of total items.
std::pair<std::size_t, std::size_t> shardRange(std::size_t total, int k, int n);

/// Combines shard outputs into what one unsharded run prints: the best top
/// rows by score, or by its magnitude with byMagnitude (then protein, then
/// window), or with useMin every row at or above min in the files' order.
/// Returns the exit status.
int mergeShards(const std::vector<std::string>& files, std::size_t top, bool useMin,
                double min, bool byMagnitude, std::FILE* out, std::FILE* err);

}  // namespace tj

#endif
