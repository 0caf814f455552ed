// Profile colours: the scale of the heatmaps, so that a window and a pair of
// structures of one score look alike wherever they are shown.
#include "profile_colours.h"

#include <cmath>
#include <cstdlib>  // for strtol

#include "heatmap.h"

namespace tj {

std::vector<double> pairProfileScores(const std::vector<double>& scores,
                                      const std::vector<bool>& rows, int w,
                                      std::size_t pairs) {
  std::vector<double> shown(pairs, std::nan(""));
  const std::size_t half = static_cast<std::size_t>(w / 2);
  for (std::size_t i = 0; i < scores.size() && i + half < pairs; ++i)
    if (i < rows.size() && rows[i]) shown[i + half] = scores[i];
  return shown;
}

Rgb profileRgb(double score) {
  const std::string hex = heatmapColour(score);  // "#rrggbb"
  const long v = std::strtol(hex.c_str() + 1, nullptr, 16);
  return Rgb{static_cast<int>(v >> 16 & 0xff), static_cast<int>(v >> 8 & 0xff),
             static_cast<int>(v & 0xff)};
}

}  // namespace tj
