// The shared pieces of the SVG line plots (see line_plot.h).
#include "line_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "text_escape.h"

namespace tj {

// Produces the text fragments from which an SVG line plot is put together. The caller begins with
// plotStart, which leaves the svg element open, appends bands, lines and labels in the order they
// should be painted, and closes the element itself. Index and value positions come from the
// caller's axis functions, and coordinates are printed through plotNumber with one decimal.
std::string plotNumber(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

std::string plotStart(double width, double height, const std::string& title) {
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + plotNumber(width) +
         "\" height=\"" + plotNumber(height) + "\" viewBox=\"0 0 " + plotNumber(width) +
         " " + plotNumber(height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg += std::string("<metadata>TJscore ") + TJ_VERSION + "</metadata>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += "<text x=\"" + plotNumber(width / 2) +
         "\" y=\"22\" text-anchor=\"middle\" font-size=\"14\">" +
         escapeText(title, TextEscape::kMarkup) + "</text>\n";
  return svg;
}

std::string plotText(double x, double y, const std::string& words, const char* anchor) {
  std::string svg = "<text x=\"" + plotNumber(x) + "\" y=\"" + plotNumber(y) + "\"";
  if (anchor != nullptr) svg += std::string(" text-anchor=\"") + anchor + "\"";
  return svg + ">" + escapeText(words, TextEscape::kMarkup) + "</text>\n";
}

std::string mirrorBands(const std::vector<double>& values, const PlotAxis& xOf,
                        double step, double left, double plotWidth, double top,
                        double plotHeight) {
  std::string svg;
  const std::size_t count = values.size();
  for (std::size_t i = 0; i < count;) {
    // Written as a negated test so that not-a-number also counts as not negative and ends a run.
    if (!(values[i] < 0.0)) {
      ++i;
      continue;
    }
    // Extends the run to its last negative index: for 0.2, -0.1, -0.3, 0.4 it starts at i = 1 and
    // stops at j = 2.
    std::size_t j = i;
    while (j + 1 < count && values[j + 1] < 0.0) ++j;
    // Half a step is added on both sides, so a single negative value still gets a band one step
    // wide; the limits keep a run at either end inside the plot.
    const double x0 = std::max(left, xOf(static_cast<double>(i)) - step / 2);
    const double x1 = std::min(left + plotWidth, xOf(static_cast<double>(j)) + step / 2);
    svg += "<rect x=\"" + plotNumber(x0) + "\" y=\"" + plotNumber(top) + "\" width=\"" +
           plotNumber(x1 - x0) + "\" height=\"" + plotNumber(plotHeight) +
           "\" fill=\"#f4b6b6\"/>\n";
    i = j + 1;
  }
  return svg;
}

std::string valueLine(const std::vector<double>& values, const PlotAxis& xOf,
                      const PlotAxis& yOf, const char* colour) {
  std::string svg, points;
  // Ends the current polyline, if it has points, and starts an empty one; consecutive missing
  // values therefore add nothing.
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
    points += plotNumber(xOf(static_cast<double>(i))) + ',' + plotNumber(yOf(values[i]));
  }
  // The last stretch has no missing value after it to close it, so it is written here.
  flush();
  return svg;
}

}  // namespace tj
