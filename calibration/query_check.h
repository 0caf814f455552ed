// The held-out check of the scans' per-query null: queries cut from entries
// left out of the fit, each scanned over the windows of the other held-out
// proteins, and the hits counted by E-value, as a scan gives them.
#ifndef TJ_CALIBRATION_QUERY_CHECK_H
#define TJ_CALIBRATION_QUERY_CHECK_H

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "null_sample.h"
#include "scan_background.h"

namespace tj {

/// True when a window of n points (x y z each) is one alpha helix: every
/// alpha carbon 4.4 to 5.9 A from the third after it and 5.4 to 7.0 A from
/// the fourth.
bool helicalWindow(const double* xyz, std::int32_t n);

/// Mean hits per query of one kind at one length.
struct QueryCheck {
  std::int32_t n = 0;
  bool helical = false;  // helical queries only
  std::size_t cap = 0;   // points of one scanned protein, 0: all
  std::size_t queries = 0;
  double windows = 0.0;                   // mean windows scanned per query
  double own1 = 0, own01 = 0, own10 = 0;  // hits with E <= 1, 0.1, 10: own null
  double length1 = 0, length01 = 0;       // E <= 1 and 0.1: the length's null
};

/// Draws queries windows of n points from the held-out entries (a group,
/// an entry, a window uniformly; with helical, helical windows only) and
/// scans each over every window of the held-out entries of the other
/// groups (with cap, of one entry per group cut at cap points, as the
/// background is); a hit's E-value is its two-sided p-value times those
/// windows.
QueryCheck checkQueryNull(const std::vector<Entry>& held,
                          const ScanBackground& background, std::int32_t n, bool helical,
                          std::size_t cap, std::size_t queries, std::mt19937_64& rng);

}  // namespace tj

#endif
