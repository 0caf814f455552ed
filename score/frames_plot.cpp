// SVG drawing of a trajectory's comparisons: the score and the TM-score in
// one panel (both on [-1, 1], where a mirror frame stands out as a score near
// -1 with a low TM-score), the RMSD in the panel below.
#include "frames_plot.h"

#include <algorithm>
#include <cmath>

#include "line_plot.h"

namespace tj {

namespace {

// Builds the SVG as one string, appending shapes in paint order. Small lambdas map frame index and
// value to pixels, and the bands, tick labels and curves share them, so they stay aligned. Both
// panels use the same horizontal scale; only the vertical mapping differs.
constexpr double kWidth = 800, kLeft = 60, kRight = 20, kTop = 40, kPanel = 220,
                 kGap = 40, kBottom = 50;

std::string frame(double top, double plotW) {
  return "<rect x=\"" + plotNumber(kLeft) + "\" y=\"" + plotNumber(top) + "\" width=\"" +
         plotNumber(plotW) + "\" height=\"" + plotNumber(kPanel) +
         "\" fill=\"none\" stroke=\"black\"/>\n";
}

}  // namespace

std::string frames_svg(const std::vector<double>& scores,
                       const std::vector<double>& rmsds,
                       const std::vector<double>& tmscores, const std::string& title) {
  const double height = kTop + 2 * kPanel + kGap + kBottom;
  const double plotW = kWidth - kLeft - kRight;
  const std::size_t count = scores.size();
  const auto xOf = [&](double i) {
    // Spreads indices 0 to count - 1 over the full plot width: with 5 frames, index 1 lands at 60
    // + 0.25 * 720 = 240. A single frame sits in the centre, avoiding division by zero.
    return kLeft + (count > 1 ? i / static_cast<double>(count - 1) : 0.5) * plotW;
  };
  const double top2 = kTop + kPanel + kGap;
  double most = 0.0;
  // Skips NaN and infinite values, so one failed frame cannot spoil the scale.
  for (const double r : rmsds)
    if (std::isfinite(r)) most = std::max(most, r);
  // Keeps yRmsd from dividing by zero when there are no finite RMSDs or all are zero.
  if (most <= 0.0) most = 1.0;
  // SVG y grows downwards, hence the flip: score 1 maps to 40, 0 to 150 and -1 to 260.
  const auto yScore = [&](double v) { return kTop + (1.0 - v) / 2.0 * kPanel; };
  const auto yRmsd = [&](double v) { return top2 + (1.0 - v / most) * kPanel; };

  std::string svg = plotStart(kWidth, height, title);
  // Mirror frames: each run of frames of negative score, as one band.
  const double step = count > 1 ? plotW / static_cast<double>(count - 1) : plotW;
  // Comes before the frames and curves because SVG paints later elements on top.
  svg += mirrorBands(scores, xOf, step, kLeft, plotW, kTop, kPanel);
  svg += frame(kTop, plotW) + frame(top2, plotW);
  for (const double v : {-1.0, -0.5, 0.0, 0.5, 1.0})
    svg += plotText(kLeft - 8, yScore(v) + 4, plotNumber(v), "end");
  for (const double share : {0.0, 0.5, 1.0})
    svg += plotText(kLeft - 8, yRmsd(share * most) + 4, plotNumber(share * most), "end");
  svg += "<line x1=\"" + plotNumber(kLeft) + "\" y1=\"" + plotNumber(yScore(0)) +
         "\" x2=\"" + plotNumber(kLeft + plotW) + "\" y2=\"" + plotNumber(yScore(0)) +
         "\" stroke=\"gray\" stroke-dasharray=\"4 3\"/>\n";
  svg += valueLine(scores, xOf, yScore, "#1f4e9c");
  svg += valueLine(tmscores, xOf, yScore, "#2a8a3e");
  svg += valueLine(rmsds, xOf, yRmsd, "#b35a00");
  const double below = height - kBottom + 18;
  svg += plotText(kLeft, below, "1", "start");
  // The axis labels count frames from 1, while xOf takes indices from 0.
  svg += plotText(kLeft + plotW, below, std::to_string(count), "end");
  svg +=
      plotText(kLeft + plotW / 2, height - 12,
               "frame; shaded: negative score (mirror image of the reference)", "middle");
  svg +=
      "<text transform=\"translate(16 " + plotNumber(kTop + kPanel / 2) +
      ") rotate(-90)\" text-anchor=\"middle\">TJscore (blue), TM-score (green)</text>\n";
  svg += "<text transform=\"translate(16 " + plotNumber(top2 + kPanel / 2) +
         ") rotate(-90)\" text-anchor=\"middle\">RMSD (A)</text>\n";
  svg += "</svg>\n";
  return svg;
}

}  // namespace tj
