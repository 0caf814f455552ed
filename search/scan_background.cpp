// The shipped background, unpacked from its table of points.
#include "scan_background.h"

#include <cstdint>

namespace tj {

namespace {

// One segment of the table: its protein and its run of points.
struct BackgroundRow {
  std::size_t protein;
  std::size_t first;  // first point in kBackgroundPoints (3 numbers each)
  std::size_t points;
};

#include "scan_background.inc"

ScanBackground unpack() {
  ScanBackground b;
  for (const char* name : kBackgroundProteins) b.proteins.emplace_back(name);
  for (const BackgroundRow& row : kBackgroundSegments) {
    BackgroundSegment& s = b.segments.emplace_back();
    s.protein = row.protein;
    s.xyz.reserve(3 * row.points);
    for (std::size_t k = 3 * row.first; k < 3 * (row.first + row.points); ++k)
      s.xyz.push_back(static_cast<double>(kBackgroundPoints[k]) / kBackgroundUnits);
  }
  return b;
}

}  // namespace

const ScanBackground& shippedBackground() {
  static const ScanBackground background = unpack();
  return background;
}

}  // namespace tj
