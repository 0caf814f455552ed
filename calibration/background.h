// The background of the scans' per-query null, chosen from the fitted
// entries, and written as source (search/scan_background.inc).
#ifndef TJ_CALIBRATION_BACKGROUND_H
#define TJ_CALIBRATION_BACKGROUND_H

#include <cstddef>
#include <string>
#include <vector>

#include "null_sample.h"
#include "scan_background.h"

namespace tj {

/// One entry of each protein group (the first by name), each with its
/// segments in order up to cap points in all (the last one cut short); with
/// a small cap a large complex adds no more windows than a middle-sized
/// protein.
ScanBackground backgroundOf(const std::vector<Entry>& entries, std::size_t cap);

/// Windows of 5 points or more of the background that are flat or collinear
/// (degenerate_set): none may be, since the scan scores the background
/// without that test.
std::size_t flatWindows(const ScanBackground& background);

/// The background as the source file search/scan_background.inc, with
/// comment lines (each prefixed by "// ") saying how it was made. Points are
/// kept in thousandths of an angstrom, as structure files give them.
std::string backgroundSource(const ScanBackground& background,
                             const std::vector<std::string>& provenance);

}  // namespace tj

#endif
