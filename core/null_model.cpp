// Evaluation of the calibrated null model.
#include "null_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tj {

namespace {

#include "null_model_table.inc"

// The code turns a score and its number of points into a p-value. null_row_at blends the two table
// rows around n through mix, row_pvalue picks a side by the score's sign, and null_tail reads that
// side's curve. One weight blends share, knots and exponent alike, so knots that ascend in both
// rows still ascend in the blend.
NullSide mix(const NullSide& a, const NullSide& b, double w) {
  NullSide s;
  s.share = a.share + w * (b.share - a.share);
  for (std::size_t k = 0; k < kNullKnots; ++k)
    s.knots[k] = a.knots[k] + w * (b.knots[k] - a.knots[k]);
  s.exponent = a.exponent + w * (b.exponent - a.exponent);
  return s;
}

}  // namespace

const NullModelRow* null_model_table(std::size_t& rows) {
  rows = sizeof kNullModel / sizeof kNullModel[0];
  return kNullModel;
}

double null_tail(const NullSide& side, double m) {
  // Written as a negation so that a NaN magnitude also ends here.
  if (!(m > 0.0)) return side.share;
  if (m >= 1.0) return 0.0;
  // Knot 0 is at magnitude 0 with the side's whole share.
  double m0 = 0.0, c0 = 1.0;
  for (std::size_t k = 0; k < kNullKnots; ++k) {
    const double m1 = side.knots[k], c1 = kNullKnotShares[k];
    if (m <= m1) {
      const double w = m1 > m0 ? (m - m0) / (m1 - m0) : 1.0;
      // Halfway between the knots of shares 0.2 and 0.1 this gives their geometric mean, about
      // 0.141, times the side's share.
      return side.share * std::exp(std::log(c0) + w * (std::log(c1) - std::log(c0)));
    }
    m0 = m1, c0 = c1;
  }
  // t is 1 at the last knot, so the power law joins the curve there without a jump.
  const double t = (1.0 - m) / (1.0 - m0);
  return side.share * c0 * std::pow(t, side.exponent);
}

NullModelRow null_model_at(std::int32_t n) {
  std::size_t rows = 0;
  const NullModelRow* table = null_model_table(rows);
  return null_row_at(table, rows, n);
}

NullModelRow null_row_at(const NullModelRow* table, std::size_t rows, std::int32_t n) {
  if (n <= table[0].n) return table[0];
  if (n >= table[rows - 1].n) return table[rows - 1];
  std::size_t i = 1;
  while (table[i].n < n) ++i;
  const NullModelRow& a = table[i - 1];
  const NullModelRow& b = table[i];
  // For example, n = 100 between rows at 50 and 200 gives w = 0.5.
  const double w = (std::log(n) - std::log(a.n)) / (std::log(b.n) - std::log(a.n));
  NullModelRow row;
  row.n = n;
  row.upper = mix(a.upper, b.upper, w);
  row.lower = mix(a.lower, b.lower, w);
  return row;
}

double row_pvalue(const NullModelRow& row, double score) {
  if (std::isnan(score)) return std::numeric_limits<double>::quiet_NaN();
  const double tail =
      score >= 0.0 ? null_tail(row.upper, score) : null_tail(row.lower, -score);
  // Doubling can pass 1: a side holding 0.6 of the pairs gives 1.2 at score 0.
  return std::min(1.0, 2.0 * tail);
}

double calibrated_pvalue(double score, std::int32_t n) {
  // Tested before n, so a NaN score stays NaN even below 5 points.
  if (std::isnan(score)) return std::numeric_limits<double>::quiet_NaN();
  if (n < 5) return 1.0;
  return row_pvalue(null_model_at(n), score);
}

}  // namespace tj
