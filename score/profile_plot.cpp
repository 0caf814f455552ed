// SVG drawing of a local handedness profile: the scores against window
// position, the zero line, and each run of negative (mirror) windows shaded.
#include "profile_plot.h"

#include "line_plot.h"

namespace tj {

std::string profile_svg(const std::vector<double>& scores, int w,
                        const std::string& title, const std::string& firstLabel,
                        const std::string& lastLabel) {
  constexpr double kWidth = 800, kHeight = 320, kLeft = 60, kRight = 20, kTop = 40,
                   kBottom = 50;
  const double plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
  const std::size_t count = scores.size();
  // The scores spread evenly from the left edge to the right: of five, index 1 lands at 60 + 0.25
  // * 720 = 240. A single score has no span to divide and sits in the middle.
  const auto xOf = [&](double i) {
    return kLeft + (count > 1 ? i / static_cast<double>(count - 1) : 0.5) * plotW;
  };
  // SVG's y grows downwards, so a score of 1 is at the top edge, 40, a score of 0 at 155 and -1 at
  // the bottom, 270.
  const auto yOf = [&](double v) { return kTop + (1.0 - v) / 2.0 * plotH; };
  std::string svg = plotStart(kWidth, kHeight, title);
  // The distance between neighbouring windows; the test also keeps count - 1 from being zero, or
  // from wrapping round when there are no scores.
  const double step = count > 1 ? plotW / static_cast<double>(count - 1) : plotW;
  // SVG paints in document order, so the shading goes in first and the frame, zero line and curve
  // stay visible on top.
  svg += mirrorBands(scores, xOf, step, kLeft, plotW, kTop, plotH);
  svg += "<rect x=\"" + plotNumber(kLeft) + "\" y=\"" + plotNumber(kTop) + "\" width=\"" +
         plotNumber(plotW) + "\" height=\"" + plotNumber(plotH) +
         "\" fill=\"none\" stroke=\"black\"/>\n";
  for (const double v : {-1.0, -0.5, 0.0, 0.5, 1.0})
    svg += plotText(kLeft - 8, yOf(v) + 4, plotNumber(v), "end");
  svg += "<line x1=\"" + plotNumber(kLeft) + "\" y1=\"" + plotNumber(yOf(0)) +
         "\" x2=\"" + plotNumber(kLeft + plotW) + "\" y2=\"" + plotNumber(yOf(0)) +
         "\" stroke=\"gray\" stroke-dasharray=\"4 3\"/>\n";
  svg += valueLine(scores, xOf, yOf, "#1f4e9c");
  svg += plotText(kLeft, kHeight - kBottom + 18, firstLabel, nullptr);
  svg += plotText(kLeft + plotW, kHeight - kBottom + 18, lastLabel, "end");
  svg += plotText(kLeft + plotW / 2, kHeight - 12,
                  "window start (" + std::to_string(w) +
                      " aligned residues per window); shaded: negative score (mirror)",
                  "middle");
  svg += "<text transform=\"translate(16 " + plotNumber(kTop + plotH / 2) +
         ") rotate(-90)\" text-anchor=\"middle\">TJscore</text>\n";
  svg += "</svg>\n";
  return svg;
}

}  // namespace tj
