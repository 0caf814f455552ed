/*
 * Formats doubles as result text, and parses that text back for the rounded value.
 */
#include "result_line.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tj {

std::string resultLineNumber(double v) {
  if (std::isnan(v)) return "-nan";
  // The largest double needs 309 digits before the point.
  char text[512];
  std::snprintf(text, sizeof text, "%lf", v);
  return text;
}

std::string probabilityText(double p) {
  if (std::isnan(p)) return "nan";
  char text[32];
  std::snprintf(text, sizeof text, "%.3e", p);
  return text;
}

double printedProbability(double p) {
  // 0.0123456 becomes "1.235e-02", then 0.01235; NaN stays NaN.
  return std::strtod(probabilityText(p).c_str(), nullptr);
}

}  // namespace tj
