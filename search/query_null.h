// The null of one scan query: the query scored against every window of its
// length of the fixed background, and the tail of those scores fitted as a
// row of the null model. A helix meets helices everywhere and a strand-turn-
// strand seldom meets its like, so one null per length cannot serve both;
// this one gives every hit of the query the p-value of its own shape.
#ifndef TJ_SEARCH_QUERY_NULL_H
#define TJ_SEARCH_QUERY_NULL_H

#include <cstdint>
#include <string>
#include <vector>

#include "null_model.h"
#include "scan_background.h"

namespace tj {

/// Fewest background windows for a query's own null; with fewer (a query
/// longer than most background proteins) the length-calibrated null serves.
constexpr std::uint64_t kMinBackgroundWindows = 2000;

/// Largest RMSD (angstroms) at which a background window is the query
/// itself: coordinates written with three decimals, moved or not.
constexpr double kSameWindowRmsd = 0.05;

/// The null a scan gives its hits' p-values, and how it was made.
struct QueryNull {
  std::int32_t points = 0;           // the query's
  NullModelRow row;                  // at the query's number of points
  bool own = false;                  // fitted on the background, else the length's null
  std::uint64_t windows = 0;         // background windows scored (with a score)
  std::size_t proteins = 0;          // background proteins they come from
  std::vector<std::string> leftOut;  // background proteins the query is cut from
  // The magnitudes of the scores fitted, by side, largest first: the background
  // bounds how small a p-value it can give (sampledTail).
  std::vector<double> upperMagnitudes, lowerMagnitudes;
  // The number of those each side's tail exponent was fitted on.
  std::size_t upperTailScores = 0, lowerTailScores = 0;
  double milliseconds = 0.0;  // time taken
};

/// The scores of the query (x y z per point) against every window of its
/// length of the background's segments, protein by protein, segment by
/// segment, window by window. No window of the shipped background is flat
/// or collinear (calibrate_null makes sure of it), so every window has the
/// score the scan would give it; the test for flat windows, which would
/// cost more than the scores, is left out. Scored with the scan's kernel,
/// which gives the same bits at every width, so that the shards of one scan
/// fit the same null on any processor.
std::vector<double> backgroundScores(const std::vector<double>& query,
                                     const ScanBackground& background,
                                     std::vector<std::size_t>* proteinOf = nullptr);

/// The query's own null on the background, leaving out the proteins it is
/// cut from: a window that scores +-1 with the query and lies within
/// kSameWindowRmsd of it, or of its mirror image.
QueryNull fitQueryNull(const std::vector<double>& query,
                       const ScanBackground& background = shippedBackground());

/// One line on how the null was made, for -v: the windows, the proteins
/// left out and the time taken.
std::string queryNullSummary(const QueryNull& null);

/// The two-sided p-value of a hit's score under the query's null: twice the
/// share on the score's side, as row_pvalue, but for the query's own null
/// never below what the background's own count says (sampledTail): twice
/// (background windows at least as far out on that side + 1) / (windows + 1);
/// beyond the background's most extreme score it falls as the fitted tail
/// with its exponent one standard error gentler.
double queryPvalue(const QueryNull& null, double score);

}  // namespace tj

#endif
