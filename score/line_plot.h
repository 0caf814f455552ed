// The pieces that the SVG line plots of scores share: the page with its
// title, bands over runs of negative (mirror) scores, and value lines broken
// where a value is missing.
#ifndef TJ_SCORE_LINE_PLOT_H
#define TJ_SCORE_LINE_PLOT_H

#include <functional>
#include <string>
#include <vector>

namespace tj {

/// Maps a position (an index, or a value) to a drawing coordinate.
using PlotAxis = std::function<double(double)>;

/// A coordinate or label as the plots print it: one decimal.
std::string plotNumber(double v);

/// The XML declaration, the opening svg element of the given size, the
/// program's version as metadata, a white background and the title centred
/// on top.
std::string plotStart(double width, double height, const std::string& title);

/// A text element at (x, y), with the given text-anchor unless it is null;
/// the words escaped.
std::string plotText(double x, double y, const std::string& words, const char* anchor);

/// One shaded band over each run of negative values: xOf places index i,
/// step is the distance of neighbouring indices, the bands stay within
/// [left, left + plotWidth] and span [top, top + plotHeight].
std::string mirrorBands(const std::vector<double>& values, const PlotAxis& xOf,
                        double step, double left, double plotWidth, double top,
                        double plotHeight);

/// The values as polylines in one colour, broken at values that are not
/// finite numbers.
std::string valueLine(const std::vector<double>& values, const PlotAxis& xOf,
                      const PlotAxis& yOf, const char* colour);

}  // namespace tj

#endif
