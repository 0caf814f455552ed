// Choosing the scan background and writing it as source.
#include "background.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "scan_kernel.h"
#include "similarity.h"

namespace tj {

namespace {

// Picks a background set of protein segments, checks it for degenerate windows and prints it as
// C++ tables. backgroundOf rounds the coordinates to the unit in which backgroundSource prints
// them, so flatWindows tests the same points that the source will hold. Run the check before
// writing, as it only counts and leaves the refusal to its caller.
constexpr double kUnits = 1000.0;  // thousandths of an angstrom

}  // namespace

ScanBackground backgroundOf(const std::vector<Entry>& entries, std::size_t cap) {
  ScanBackground b;
  std::set<std::string> groups;
  for (const Entry& e : entries) {
    // The first entry met stands for its group, so the order of the entries decides which one is
    // kept.
    if (!groups.insert(e.group).second) continue;
    const std::size_t protein = b.proteins.size();
    b.proteins.push_back(e.name);
    std::size_t left = cap;
    for (const Segment& s : e.segments) {
      // Stops when the points left could not hold even the shortest window. With a cap of 400,
      // segments of 250 and 200 points give 250 and 150.
      if (left < static_cast<std::size_t>(kMinScanQuery)) break;
      const std::size_t points = std::min<std::size_t>(left, s.xyz.size() / 3);
      BackgroundSegment& out = b.segments.emplace_back();
      out.protein = protein;
      for (std::size_t k = 0; k < 3 * points; ++k)
        out.xyz.push_back(std::round(s.xyz[k] * kUnits) / kUnits);
      left -= points;
    }
  }
  return b;
}

std::size_t flatWindows(const ScanBackground& background) {
  std::size_t flat = 0;
  for (const BackgroundSegment& s : background.segments) {
    const auto points = static_cast<std::int32_t>(s.xyz.size() / 3);
    // Tries every length at every start within one segment. With a shortest length of 5, a segment
    // of 7 points has 3 + 2 + 1 = 6 windows.
    for (std::int32_t m = kMinScanQuery; m <= points; ++m)
      for (std::int32_t w = 0; w + m <= points; ++w)
        flat += degenerate_set(&s.xyz[3 * static_cast<std::size_t>(w)], m);
  }
  return flat;
}

std::string backgroundSource(const ScanBackground& background,
                             const std::vector<std::string>& provenance) {
  std::string text;
  // Taken by value, so trimming trailing blanks leaves the caller's lines alone.
  for (std::string line : provenance) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += "// " + line + "\n";
  }
  text += "// clang-format off\nconstexpr double kBackgroundUnits = 1000.0;\n";
  text += "constexpr const char* kBackgroundProteins[] = {";
  for (std::size_t p = 0; p < background.proteins.size(); ++p)
    text += std::string(p % 8 ? " " : "\n    ") + "\"" + background.proteins[p] + "\",";
  text += "\n};\n// Each segment: its protein, its first point and its points.\n";
  text += "constexpr BackgroundRow kBackgroundSegments[] = {\n";
  // Counts points, not coordinates: after a segment of 250 points the next row starts at 250,
  // which is number 750 in the point table. Both loops must visit the segments in the same order.
  std::size_t first = 0;
  for (const BackgroundSegment& s : background.segments) {
    const std::size_t points = s.xyz.size() / 3;
    text += "    {" + std::to_string(s.protein) + ", " + std::to_string(first) + ", " +
            std::to_string(points) + "},\n";
    first += points;
  }
  text += "};\n// x y z of every point, in thousandths of an angstrom.\n";
  text += "constexpr std::int32_t kBackgroundPoints[] = {";
  std::size_t k = 0;
  for (const BackgroundSegment& s : background.segments) {
    for (const double v : s.xyz) {
      // Rounds rather than truncates, since 1.235 * 1000 may fall just below 1235. Twelve numbers,
      // four points, go on a line.
      text += std::string(k++ % 12 ? " " : "\n    ") +
              std::to_string(static_cast<long>(std::lround(v * kUnits))) + ",";
    }
  }
  text += "\n};\n// clang-format on\n";
  return text;
}

}  // namespace tj
