// The diverging colour scale of scores, from the blue of a mirror image
// through white to the red of the same shape; the heatmaps, the 3D views of
// the reports and the viewer scripts all paint with it.
#include "score_colour.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tj {

namespace {

// The ends of the scale and the middle, as red, green, blue.
constexpr int kMirror[3] = {33, 102, 172};      // -1
constexpr int kUnrelated[3] = {247, 247, 247};  // 0
constexpr int kSame[3] = {178, 24, 43};         // +1
constexpr char kNoScore[] = "#bdbdbd";

}  // namespace

std::string heatmapColour(double score) {
  if (std::isnan(score)) return kNoScore;
  const double t = std::clamp(score, -1.0, 1.0);
  const int* end = t < 0 ? kMirror : kSame;
  const double share = std::fabs(t);
  char buf[8];
  int rgb[3];
  for (int k = 0; k < 3; ++k) {
    rgb[k] = static_cast<int>(
        std::lround(kUnrelated[k] + share * static_cast<double>(end[k] - kUnrelated[k])));
  }
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
  return buf;
}

}  // namespace tj
