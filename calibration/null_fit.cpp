// The fitted null model as C++ source.
#include "null_fit.h"

#include <cstdio>

namespace tj {

namespace {

// Turns fitted rows into C++ source text for a constexpr array. nullTableSource writes the
// provenance lines, the array's head and one line per row; sideSource writes the braces of each
// side and number each value in it. The braces carry no field names, so their order must stay that
// of the members of NullModelRow and NullSide.
std::string number(double v) {
  char text[64];
  // Nine significant digits: 1.0 / 3 becomes 0.333333333, so the table holds a rounded value.
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

std::string sideSource(const NullSide& s) {
  std::string text = "{" + number(s.share) + ", {";
  for (std::size_t k = 0; k < kNullKnots; ++k)
    text += (k ? ", " : "") + number(s.knots[k]);
  return text + "}, " + number(s.exponent) + "}";
}

}  // namespace

std::string nullTableSource(const std::vector<NullModelRow>& rows,
                            const std::vector<std::string>& provenance,
                            const std::string& name) {
  std::string text;
  for (std::string line : provenance) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += "// " + line + "\n";
  }
  text +=
      "// Each row: n, then the positive and the negative side: {share of all pairs,\n"
      "// {magnitudes of the knots}, exponent of the tail beyond the last knot}.\n"
      "// clang-format off\n"
      "constexpr NullModelRow " +
      name + "[] = {\n";
  for (const auto& row : rows) {
    text += "    {" + std::to_string(row.n) + ", " + sideSource(row.upper) + ", " +
            sideSource(row.lower) + "},\n";
  }
  text += "};\n// clang-format on\n";
  return text;
}

}  // namespace tj
