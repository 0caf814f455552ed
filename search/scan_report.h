// The HTML report of a scan: the table of hits as the scan prints it, and
// the best hits' windows shown on their chains in 3D.
#ifndef TJ_SEARCH_SCAN_REPORT_H
#define TJ_SEARCH_SCAN_REPORT_H

#include <cstdio>
#include <string>
#include <vector>

#include "chain_source.h"
#include "hits.h"

namespace tj {

/// How many of the best hits the report shows in 3D.
constexpr std::size_t kReportedHitViews = 5;

/// The whole page: table is the printed result (header, rows, the closing
/// line); the best hits (hits are in printed order) whose chains loads
/// finds again are drawn, their windows in the colour of their score and the
/// rest of the chain grey. loads is null where the chains cannot be loaded
/// again (a scan of databases): then the table alone.
std::string scanPage(const std::string& query, const std::string& table,
                     const std::vector<Hit>& hits, const ChainSource* loads, int m);

}  // namespace tj

#endif
