// SVG drawing of a trajectory's comparisons: the score and the TM-score in
// one panel (both on [-1, 1], where a mirror frame stands out as a score near
// -1 with a low TM-score), the RMSD in the panel below.
#include "frames_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "text_escape.h"

namespace tj {

namespace {

constexpr double kWidth = 800, kLeft = 60, kRight = 20, kTop = 40, kPanel = 220,
                 kGap = 40, kBottom = 50;

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// A polyline of values over the frames, broken at values that are not numbers.
std::string line(const std::vector<double>& values,
                 const std::function<double(double)>& xOf,
                 const std::function<double(double)>& yOf, const char* colour) {
  std::string svg, points;
  const auto flush = [&]() {
    if (!points.empty()) {
      svg += std::string("<polyline fill=\"none\" stroke=\"") + colour +
             "\" stroke-width=\"1.5\" points=\"" + points + "\"/>\n";
    }
    points.clear();
  };
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!std::isfinite(values[i])) {
      flush();
      continue;
    }
    if (!points.empty()) points += ' ';
    points += number(xOf(static_cast<double>(i))) + ',' + number(yOf(values[i]));
  }
  flush();
  return svg;
}

std::string text(double x, double y, const std::string& words, const char* anchor) {
  return "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" text-anchor=\"" + anchor +
         "\">" + escapeText(words, TextEscape::kMarkup) + "</text>\n";
}

std::string frame(double top, double plotW) {
  return "<rect x=\"" + number(kLeft) + "\" y=\"" + number(top) + "\" width=\"" +
         number(plotW) + "\" height=\"" + number(kPanel) +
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
    return kLeft + (count > 1 ? i / static_cast<double>(count - 1) : 0.5) * plotW;
  };
  const double top2 = kTop + kPanel + kGap;
  double most = 0.0;
  for (const double r : rmsds)
    if (std::isfinite(r)) most = std::max(most, r);
  if (most <= 0.0) most = 1.0;
  const auto yScore = [&](double v) { return kTop + (1.0 - v) / 2.0 * kPanel; };
  const auto yRmsd = [&](double v) { return top2 + (1.0 - v / most) * kPanel; };

  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(kWidth) +
         "\" height=\"" + number(height) + "\" viewBox=\"0 0 " + number(kWidth) + " " +
         number(height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += "<text x=\"" + number(kWidth / 2) +
         "\" y=\"22\" text-anchor=\"middle\" font-size=\"14\">" +
         escapeText(title, TextEscape::kMarkup) + "</text>\n";
  // Mirror frames: each run of frames of negative score, as one band.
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
           number(x1 - x0) + "\" height=\"" + number(kPanel) + "\" fill=\"#f4b6b6\"/>\n";
    i = j + 1;
  }
  svg += frame(kTop, plotW) + frame(top2, plotW);
  for (const double v : {-1.0, -0.5, 0.0, 0.5, 1.0})
    svg += text(kLeft - 8, yScore(v) + 4, number(v), "end");
  for (const double share : {0.0, 0.5, 1.0})
    svg += text(kLeft - 8, yRmsd(share * most) + 4, number(share * most), "end");
  svg += "<line x1=\"" + number(kLeft) + "\" y1=\"" + number(yScore(0)) + "\" x2=\"" +
         number(kLeft + plotW) + "\" y2=\"" + number(yScore(0)) +
         "\" stroke=\"gray\" stroke-dasharray=\"4 3\"/>\n";
  svg += line(scores, xOf, yScore, "#1f4e9c");
  svg += line(tmscores, xOf, yScore, "#2a8a3e");
  svg += line(rmsds, xOf, yRmsd, "#b35a00");
  const double below = height - kBottom + 18;
  svg += text(kLeft, below, "1", "start");
  svg += text(kLeft + plotW, below, std::to_string(count), "end");
  svg += text(kLeft + plotW / 2, height - 12,
              "frame; shaded: negative score (mirror image of the reference)", "middle");
  svg +=
      "<text transform=\"translate(16 " + number(kTop + kPanel / 2) +
      ") rotate(-90)\" text-anchor=\"middle\">TJscore (blue), TM-score (green)</text>\n";
  svg += "<text transform=\"translate(16 " + number(top2 + kPanel / 2) +
         ") rotate(-90)\" text-anchor=\"middle\">RMSD (A)</text>\n";
  svg += "</svg>\n";
  return svg;
}

}  // namespace tj
