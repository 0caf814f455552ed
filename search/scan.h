// Sliding-window search: the determinant score of a query fragment against
// every window of a protein trace of the query's length.
#ifndef TJ_SEARCH_SCAN_H
#define TJ_SEARCH_SCAN_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// Windows scored per block of the scan.
constexpr std::int32_t kScanBlock = 256;

/// The query prepared once: centred, one array per coordinate, and its own
/// covariance determinant; plus the scan's working arrays, reused for every
/// block so that no window allocates.
struct ScanQuery {
  int m = 0;
  std::vector<double> q[3];  // centred query coordinates x, y, z
  double det = 0.0;          // determinant of the query's covariance
  std::vector<double> work;  // block workspace
};

/// The query of m points (x y z each).
ScanQuery makeScanQuery(const double* xyz, int m);

/// Scores of windows first .. first+count-1 (count at most kScanBlock) of the
/// n-point trace p into scores; window i is points i .. i+m-1, point l of the
/// query against point l of the window. The fragment tool's normalisation;
/// not-a-number for a flat window.
void scoreWindows(ScanQuery& query, const double* p, std::int32_t first,
                  std::int32_t count, double* scores);

/// One hit: a window of one protein of the list, with what its row shows.
struct Hit {
  double score = 0.0;       // as printed: rounded to six decimals
  double rank = 0.0;        // what hits are ranked by: the score, or its magnitude
  std::size_t protein = 0;  // index in the protein list
  std::int32_t start = 0;   // first point of the window, 0-based
  std::string chain = "-", first = "-", last = "-";  // residues at the window's ends
  double rmsd = 0.0;
};

/// Ranking of hits: higher rank (printed score, or its magnitude) first,
/// then protein name, then window; the same in one run and across merged
/// shards.
bool hitBefore(const Hit& a, const Hit& b, const std::vector<std::string>& names);

/// The best n hits seen so far, in a small heap.
struct TopHits {
  std::size_t capacity = 10;
  std::vector<Hit> heap;  // worst of the kept hits at the front
};

/// True when a hit of this score, protein and window would be kept.
bool keepsHit(const TopHits& top, const Hit& hit, const std::vector<std::string>& names);

/// Keeps a hit among the best (dropping the worst when full).
void offerHit(TopHits& top, Hit hit, const std::vector<std::string>& names);

/// The kept hits, best first.
std::vector<Hit> sortedHits(TopHits top, const std::vector<std::string>& names);

/// A score rounded as "%lf" prints it.
double printedScore(double score);

#endif
