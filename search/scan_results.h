// What a scan output holds besides its rows' own fields: the header, the
// p-values and E-values of hits and the closing line with the number of
// windows scored, which the merge of shards adds up to give every hit the
// E-value of one unsharded run. Written by the scan, read by the merge.
#ifndef TJ_SEARCH_SCAN_RESULTS_H
#define TJ_SEARCH_SCAN_RESULTS_H

#include <cstdint>
#include <string>
#include <string_view>

#include "query_null.h"
#include "result_line.h"

namespace tj {

/// The header line (without its newline).
std::string scanHeader(bool withRmsd);

/// The p-value of a hit whose score prints as printedScore, under the
/// query's null, as printed: that of the least extreme score that prints so
/// (a score printed 1.000000 may be 0.9999995), so that no hit is given
/// more significance than its printed score shows.
double hitPvalue(double printedScore, const QueryNull& null);

/// The E-value of a hit: its p-value as printed times the number of windows
/// scored in the whole run, as printed.
double evalueOf(double printedPvalue, std::uint64_t windows);

/// The model column of a row: the model number, or "-" for a coordinate
/// text file (model 0).
std::string modelText(int model);

/// True when text is what modelText prints; the model goes to model.
bool parseModelText(std::string_view text, std::int64_t& model);

/// The closing line of a scan output (without its newline).
std::string windowsLine(std::uint64_t windows);

/// True when line is a closing line; the count goes to windows.
bool parseWindowsLine(std::string_view line, std::uint64_t& windows);

}  // namespace tj

#endif
