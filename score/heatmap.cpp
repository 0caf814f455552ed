// SVG heatmap of a square table of scores, written as text: cells as
// rectangles (runs of one colour in a row as one), the names as text
// beside the rows and above the columns, and a colour bar with its scale.
#include "heatmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "text_escape.h"

namespace tj {

namespace {

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

}  // namespace

std::string heatmapSvg(const ScoreMatrix& matrix, const std::string& title) {
  const std::size_t n = matrix.names.size();
  // Cells of up to 28 units; the whole table at most about 1000 units wide.
  const double cell =
      n == 0 ? 28.0 : std::clamp(1000.0 / static_cast<double>(n), 1.0, 28.0);
  const double font = std::max(1.0, std::min(11.0, cell * 0.75));
  std::size_t longest = 0;
  for (const std::string& name : matrix.names) longest = std::max(longest, name.size());
  const double labels =
      8.0 + font * 0.6 * static_cast<double>(std::min<std::size_t>(longest, 60));
  const double left = 10.0 + labels;
  const double top = 40.0 + labels;
  const double side = cell * static_cast<double>(n);
  const double barX = left + side + 30.0;
  // Wide enough for the title, at about 8 units a character.
  const double width =
      std::max(barX + 90.0, 20.0 + 8.0 * static_cast<double>(title.size()));
  const double height = std::max(top + side, top + 200.0) + 20.0;

  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) +
         "\" height=\"" + number(height) + "\" viewBox=\"0 0 " + number(width) + " " +
         number(height) + "\" font-family=\"sans-serif\">\n";
  svg += std::string("<metadata>TJscore ") + TJ_VERSION + "</metadata>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += "<text x=\"10\" y=\"22\" font-size=\"14\">" +
         escapeText(title, TextEscape::kMarkup) + "</text>\n";
  // The cells, a run of equal colours in a row as one rectangle.
  svg += "<g shape-rendering=\"crispEdges\">\n";
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t j = 0;
    while (j < n) {
      const std::string colour = heatmapColour(matrix.at(i, j));
      std::size_t k = j + 1;
      while (k < n && heatmapColour(matrix.at(i, k)) == colour) ++k;
      svg += "<rect x=\"" + number(left + cell * static_cast<double>(j)) + "\" y=\"" +
             number(top + cell * static_cast<double>(i)) + "\" width=\"" +
             number(cell * static_cast<double>(k - j)) + "\" height=\"" + number(cell) +
             "\" fill=\"" + colour + "\"/>\n";
      j = k;
    }
  }
  svg += "</g>\n";
  // Names beside the rows and above the columns.
  svg += "<g font-size=\"" + number(font) + "\">\n";
  for (std::size_t i = 0; i < n; ++i) {
    const std::string name = escapeText(matrix.names[i], TextEscape::kMarkup);
    const double middle = cell * (static_cast<double>(i) + 0.5) + font * 0.35;
    svg += "<text x=\"" + number(left - 4.0) + "\" y=\"" + number(top + middle) +
           "\" text-anchor=\"end\">" + name + "</text>\n";
    const double x = left + middle;
    svg += "<text x=\"" + number(x) + "\" y=\"" + number(top - 4.0) +
           "\" transform=\"rotate(-90 " + number(x) + " " + number(top - 4.0) + ")\">" +
           name + "</text>\n";
  }
  svg += "</g>\n";
  // The colour bar, +1 at the top.
  const double barTop = top, barHeight = 200.0;
  svg += "<defs><linearGradient id=\"scale\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">";
  svg += "<stop offset=\"0\" stop-color=\"" + heatmapColour(1.0) + "\"/>";
  svg += "<stop offset=\"0.5\" stop-color=\"" + heatmapColour(0.0) + "\"/>";
  svg += "<stop offset=\"1\" stop-color=\"" + heatmapColour(-1.0) + "\"/>";
  svg += "</linearGradient></defs>\n";
  svg += "<rect x=\"" + number(barX) + "\" y=\"" + number(barTop) +
         "\" width=\"16\" height=\"" + number(barHeight) +
         "\" fill=\"url(#scale)\" stroke=\"black\" stroke-width=\"0.5\"/>\n";
  const struct {
    double at;
    const char* text;
  } ticks[] = {{0.0, "+1 same"}, {0.5, "0"}, {1.0, "-1 mirror"}};
  svg += "<g font-size=\"11\">\n";
  for (const auto& tick : ticks) {
    const double y = barTop + tick.at * barHeight;
    svg += "<line x1=\"" + number(barX + 16.0) + "\" y1=\"" + number(y) + "\" x2=\"" +
           number(barX + 20.0) + "\" y2=\"" + number(y) +
           "\" stroke=\"black\" stroke-width=\"0.5\"/>\n";
    svg += "<text x=\"" + number(barX + 23.0) + "\" y=\"" + number(y + 4.0) + "\">" +
           tick.text + "</text>\n";
  }
  svg += "<text x=\"" + number(barX) + "\" y=\"" + number(barTop + barHeight + 18.0) +
         "\">TJscore</text>\n";
  svg += "</g>\n</svg>\n";
  return svg;
}

}  // namespace tj
