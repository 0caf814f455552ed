// SVG drawing of a local handedness profile: the scores against window
// position, the zero line, and each run of negative (mirror) windows shaded.
#include "profile_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "text_escape.h"

namespace tj {

namespace {

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

}  // namespace

std::string profile_svg(const std::vector<double>& scores, int w,
                        const std::string& title, const std::string& firstLabel,
                        const std::string& lastLabel) {
  constexpr double kWidth = 800, kHeight = 320, kLeft = 60, kRight = 20, kTop = 40,
                   kBottom = 50;
  const double plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
  const std::size_t count = scores.size();
  const auto xOf = [&](double i) {
    return kLeft + (count > 1 ? i / static_cast<double>(count - 1) : 0.5) * plotW;
  };
  const auto yOf = [&](double v) { return kTop + (1.0 - v) / 2.0 * plotH; };
  std::string svg;
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(kWidth) +
         "\" height=\"" + number(kHeight) + "\" viewBox=\"0 0 " + number(kWidth) + " " +
         number(kHeight) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg += std::string("<metadata>TJscore ") + TJ_VERSION + "</metadata>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += "<text x=\"" + number(kWidth / 2) +
         "\" y=\"22\" text-anchor=\"middle\" font-size=\"14\">" +
         escapeText(title, TextEscape::kMarkup) + "</text>\n";
  // Mirror regions: each run of windows of negative score, as one band.
  const double step = count > 1 ? plotW / static_cast<double>(count - 1) : plotW;
  for (std::size_t i = 0; i < count;) {
    if (!(scores[i] < 0.0)) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j + 1 < count && scores[j + 1] < 0.0) ++j;
    const double x0 = std::max(kLeft, xOf(static_cast<double>(i)) - step / 2);
    const double x1 = std::min(kLeft + plotW, xOf(static_cast<double>(j)) + step / 2);
    svg += "<rect x=\"" + number(x0) + "\" y=\"" + number(kTop) + "\" width=\"" +
           number(x1 - x0) + "\" height=\"" + number(plotH) + "\" fill=\"#f4b6b6\"/>\n";
    i = j + 1;
  }
  svg += "<rect x=\"" + number(kLeft) + "\" y=\"" + number(kTop) + "\" width=\"" +
         number(plotW) + "\" height=\"" + number(plotH) +
         "\" fill=\"none\" stroke=\"black\"/>\n";
  for (const double v : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
    svg += "<text x=\"" + number(kLeft - 8) + "\" y=\"" + number(yOf(v) + 4) +
           "\" text-anchor=\"end\">" + number(v) + "</text>\n";
  }
  svg += "<line x1=\"" + number(kLeft) + "\" y1=\"" + number(yOf(0)) + "\" x2=\"" +
         number(kLeft + plotW) + "\" y2=\"" + number(yOf(0)) +
         "\" stroke=\"gray\" stroke-dasharray=\"4 3\"/>\n";
  // The line, broken where a window has no score.
  std::string points;
  const auto flush = [&]() {
    if (!points.empty()) {
      svg += "<polyline fill=\"none\" stroke=\"#1f4e9c\" stroke-width=\"1.5\" points=\"" +
             points + "\"/>\n";
    }
    points.clear();
  };
  for (std::size_t i = 0; i < count; ++i) {
    if (std::isnan(scores[i])) {
      flush();
      continue;
    }
    if (!points.empty()) points += ' ';
    points += number(xOf(static_cast<double>(i)));
    points += ',';
    points += number(yOf(scores[i]));
  }
  flush();
  svg += "<text x=\"" + number(kLeft) + "\" y=\"" + number(kHeight - kBottom + 18) +
         "\">" + escapeText(firstLabel, TextEscape::kMarkup) + "</text>\n";
  svg += "<text x=\"" + number(kLeft + plotW) + "\" y=\"" +
         number(kHeight - kBottom + 18) + "\" text-anchor=\"end\">" +
         escapeText(lastLabel, TextEscape::kMarkup) + "</text>\n";
  svg += "<text x=\"" + number(kLeft + plotW / 2) + "\" y=\"" + number(kHeight - 12) +
         "\" text-anchor=\"middle\">window start (" + std::to_string(w) +
         " aligned residues per window); shaded: negative score (mirror)</text>\n";
  svg += "<text transform=\"translate(16 " + number(kTop + plotH / 2) +
         ") rotate(-90)\" text-anchor=\"middle\">TJscore</text>\n";
  svg += "</svg>\n";
  return svg;
}

}  // namespace tj
