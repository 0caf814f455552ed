// The fixed background of a scan's own null: windows of real proteins,
// unrelated to each other, against which each query is scored before the
// scan so that its hits get p-values that know the query's shape. Written
// as source (search/scan_background.inc) by calibration/calibrate_null.
#ifndef TJ_SEARCH_SCAN_BACKGROUND_H
#define TJ_SEARCH_SCAN_BACKGROUND_H

#include <cstddef>
#include <string>
#include <vector>

namespace tj {

/// An unbroken stretch of alpha carbons of one background protein.
struct BackgroundSegment {
  std::size_t protein = 0;  // index in ScanBackground::proteins
  std::vector<double> xyz;  // x y z per point, in angstroms
};

/// Proteins and their segments.
struct ScanBackground {
  std::vector<std::string> proteins;
  std::vector<BackgroundSegment> segments;
};

/// The background shipped with the program (built once, on first use).
const ScanBackground& shippedBackground();

}  // namespace tj

#endif
