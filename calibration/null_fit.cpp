// Null model fit: quantile knots and a maximum-likelihood endpoint tail.
#include "null_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace tj {

namespace {

// Knots never reach 1, the bound of the score, so that the tail beyond the
// last one keeps a length.
constexpr double kKnotCeiling = 1.0 - 1e-9;

std::string number(double v) {
  char text[64];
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

NullSide fitNullSide(std::vector<double> magnitudes, double share) {
  NullSide side;
  side.share = share;
  std::sort(magnitudes.begin(), magnitudes.end(), std::greater<>());
  const std::size_t count = magnitudes.size();
  if (count == 0) {
    for (std::size_t k = 0; k < kNullKnots; ++k)
      side.knots[k] = static_cast<double>(k + 1) / (kNullKnots + 1);
    return side;
  }
  double previous = 0.0;
  for (std::size_t k = 0; k < kNullKnots; ++k) {
    // The magnitude beyond which this share of the side lies.
    const auto index =
        static_cast<std::size_t>(kNullKnotShares[k] * static_cast<double>(count));
    const double m = magnitudes[std::min(index, count - 1)];
    side.knots[k] = std::clamp(m, previous, kKnotCeiling);
    previous = side.knots[k];
  }
  // Beyond the last knot t = (1 - m) / (1 - knot) lies in (0, 1] with
  // P(T <= t) = t^a; the likelihood is greatest at a = -count / sum(ln t).
  const double last = side.knots[kNullKnots - 1];
  double logSum = 0.0;
  std::size_t tail = 0;
  for (const double m : magnitudes) {
    if (m <= last) break;
    const double t = std::max((1.0 - m) / (1.0 - last), 1e-12);
    logSum += std::log(t);
    ++tail;
  }
  side.exponent =
      tail >= kMinTailScores && logSum < 0.0 ? -static_cast<double>(tail) / logSum : 1.0;
  return side;
}

NullModelRow fitNullRow(std::int32_t n, const std::vector<double>& scores) {
  std::vector<double> up, down;
  for (const double s : scores) {
    if (std::isnan(s)) continue;
    (s >= 0.0 ? up : down).push_back(std::fabs(s));
  }
  const double total = static_cast<double>(up.size() + down.size());
  NullModelRow row;
  row.n = n;
  row.upper = fitNullSide(up, total > 0 ? static_cast<double>(up.size()) / total : 0.5);
  row.lower =
      fitNullSide(down, total > 0 ? static_cast<double>(down.size()) / total : 0.5);
  return row;
}

std::string nullTableSource(const std::vector<NullModelRow>& rows,
                            const std::vector<std::string>& provenance) {
  std::string text;
  for (std::string line : provenance) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += "// " + line + "\n";
  }
  text +=
      "// Each row: n, then the positive and the negative side: {share of all pairs,\n"
      "// {magnitudes of the knots}, exponent of the tail beyond the last knot}.\n"
      "// clang-format off\n"
      "constexpr NullModelRow kNullModel[] = {\n";
  for (const auto& row : rows) {
    text += "    {" + std::to_string(row.n) + ", " + sideSource(row.upper) + ", " +
            sideSource(row.lower) + "},\n";
  }
  text += "};\n// clang-format on\n";
  return text;
}

}  // namespace tj
