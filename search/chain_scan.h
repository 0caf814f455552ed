// The scan: a query against every window of its length of each chain of a
// source, on several threads, keeping the hits the run's options choose.
// TJSearch scans protein files and trace databases with it, and the Python
// module arrays, so that all of them find the same hits.
#ifndef TJ_SEARCH_CHAIN_SCAN_H
#define TJ_SEARCH_CHAIN_SCAN_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "chain_source.h"
#include "hit_selection.h"
#include "hits.h"
#include "problem.h"
#include "query_null.h"

namespace tj {

/// How a scan takes its windows and what it keeps of them.
struct ScanSettings {
  HitChoice choice;
  bool acrossBreaks = false;  // -breaks: windows over chain breaks are scored too
  bool withRmsd = false;      // each hit's RMSD after superposition
  bool shard = false;         // the run is one shard of a list (-shard)
  unsigned threads = 1;       // at most; never more than the source has items
};

/// What a scan found out about its source and in it.
struct ScanFound {
  std::vector<Hit> hits;      // in the order they are printed, with E-values
  std::uint64_t windows = 0;  // scored over the whole source
  bool anyRead = false;       // some item was read
  bool allRead = true;        // no item (nor protein of one) was left out
  Failure broken;  // a damaged source, or more hits than a run holds: no hit is given
  QueryNull null;  // the query's own null, which the p-values use
};

/// Scans every item of the source with the query (x y z per point; at
/// least kMinScanQuery of them, not flat or collinear), after fitting the
/// query's own null on the shipped background, which gives every hit its
/// p-value. The items are
/// loaded and scanned on the threads, each taking the next item; what they
/// report goes to err and what they find is put back in list order, so
/// that the result is that of one thread. A hit's E-value needs every
/// window counted, so the hits come when the scan has ended.
ScanFound scanChains(const ScanSettings& settings, const ChainSource& source,
                     const std::vector<double>& query, std::FILE* err);

}  // namespace tj

#endif
