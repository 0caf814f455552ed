// Sliding-window search: the determinant score of a query fragment against
// every window of a protein trace of the query's length.
#ifndef TJ_SEARCH_SCAN_KERNEL_H
#define TJ_SEARCH_SCAN_KERNEL_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tj {

/// Windows scored per block of the scan.
constexpr std::int32_t kScanBlock = 256;

/// Fewest points of a scan query: four points in general position always
/// score +-1.
constexpr std::int32_t kMinScanQuery = 5;

/// The query prepared once: centred, one array per coordinate, and its own
/// covariance determinant; plus the scan's working arrays, reused for every
/// block so that no window allocates.
struct ScanQuery {
  int m = 0;
  int width = 0;             // windows per vector group: 2, 4 or 8
  std::vector<double> q[3];  // centred query coordinates x, y, z
  double det = 0.0;          // determinant of the query's covariance
  std::vector<double> work;  // block workspace
};

/// The widths of group (windows per vector register) that this processor
/// runs, narrowest first: 2 always, 4 with AVX2 and FMA, 8 with AVX-512.
std::vector<int> scanKernelWidths();

/// The query of m points (x y z each), scanned with groups of width windows
/// (0: the width of the instruction set in use, core/cpu.h; a width this
/// processor cannot run: 2).
ScanQuery makeScanQuery(const double* xyz, int m, int width = 0);

/// Scores of windows first .. first+count-1 (count at most kScanBlock) of the
/// n-point trace p into scores; window i is points i .. i+m-1, point l of the
/// query against point l of the window. The fragment tool's normalisation;
/// not-a-number for a flat window.
void scoreWindows(ScanQuery& query, const double* p, std::int32_t first,
                  std::int32_t count, double* scores);

}  // namespace tj

#endif
