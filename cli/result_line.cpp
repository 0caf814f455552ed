#include "result_line.h"

#include <cmath>
#include <cstdio>

namespace tj {

std::string resultLineNumber(double v) {
  if (std::isnan(v)) return "-nan";
  char text[512];
  std::snprintf(text, sizeof text, "%lf", v);
  return text;
}

}  // namespace tj
