// TJSearch without -scan: the whole query against each whole protein of its
// size, one result line each.
#ifndef TJ_SEARCH_COMPARE_MODE_H
#define TJ_SEARCH_COMPARE_MODE_H

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "argstr.h"
#include "read_points.h"
#include "trace.h"

namespace tj {

/// Compares the query with each protein of the query's size, writing a
/// line for each to result; proteins of another size are passed over (-v
/// says so). False when any protein could not be read (reported on err).
/// With first, the first protein has been read already (nothing in it: it
/// could not be, and that has been reported).
bool compareProteins(const SearchSettings& s, const std::vector<std::string>& proteins,
                     const Trace& query, std::FILE* result, std::FILE* err,
                     std::optional<ReadTrace>* first = nullptr);

}  // namespace tj

#endif
