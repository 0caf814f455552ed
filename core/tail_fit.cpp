// Null model fit: quantile knots and a maximum-likelihood endpoint tail.
#include "tail_fit.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tj {

namespace {

// Knots never reach 1, the bound of the score, so that the tail beyond the
// last one keeps a length.
constexpr double kKnotCeiling = 1.0 - 1e-9;

// The deepest knot with at least minTail of count magnitudes beyond it;
// kNullKnots when there is none.
std::size_t deepestCarriedKnot(std::size_t count, std::size_t minTail) {
  std::size_t deepest = kNullKnots;
  for (std::size_t k = 0; k < kNullKnots; ++k) {
    if (kNullKnotShares[k] * static_cast<double>(count) >= static_cast<double>(minTail)) {
      deepest = k;
    }
  }
  return deepest;
}

}  // namespace

NullSide fitNullSide(std::vector<double> magnitudes, double share, std::size_t minTail,
                     std::size_t* tailScores) {
  std::sort(magnitudes.begin(), magnitudes.end(), std::greater<>());
  return fitSortedSide(magnitudes, share, minTail, tailScores);
}

NullSide fitSortedSide(const std::vector<double>& magnitudes, double share,
                       std::size_t minTail, std::size_t* tailScores) {
  NullSide side;
  side.share = share;
  if (tailScores != nullptr) *tailScores = 0;
  const std::size_t count = magnitudes.size();
  if (count == 0) {
    for (std::size_t k = 0; k < kNullKnots; ++k)
      side.knots[k] = static_cast<double>(k + 1) / (kNullKnots + 1);
    return side;
  }
  // Too few magnitudes for any tail: every knot empirical, the gentlest tail.
  const std::size_t deepest = deepestCarriedKnot(count, minTail);
  const std::size_t empirical = deepest == kNullKnots ? kNullKnots : deepest + 1;
  double previous = 0.0;
  for (std::size_t k = 0; k < empirical; ++k) {
    // The magnitude beyond which this share of the side lies.
    const auto index =
        static_cast<std::size_t>(kNullKnotShares[k] * static_cast<double>(count));
    const double m = magnitudes[std::min(index, count - 1)];
    side.knots[k] = std::clamp(m, previous, kKnotCeiling);
    previous = side.knots[k];
  }
  // Beyond the last empirical knot t = (1 - m) / (1 - knot) lies in (0, 1]
  // with P(T <= t) = t^a; the likelihood is greatest at a = -count / sum(ln t).
  const double last = side.knots[empirical - 1];
  double logSum = 0.0;
  std::size_t tail = 0;
  for (const double m : magnitudes) {
    if (m <= last) break;
    const double t = std::max((1.0 - m) / (1.0 - last), 1e-12);
    logSum += std::log(t);
    ++tail;
  }
  const bool fitted = tail >= minTail && logSum < 0.0;
  side.exponent = fitted ? -static_cast<double>(tail) / logSum : 1.0;
  if (tailScores != nullptr && fitted) *tailScores = tail;
  // The deeper knots where the power tail puts them, so that the model falls
  // as that tail from the last empirical knot on.
  const double lastShare = kNullKnotShares[empirical - 1];
  for (std::size_t k = empirical; k < kNullKnots; ++k) {
    const double t = std::pow(kNullKnotShares[k] / lastShare, 1.0 / side.exponent);
    side.knots[k] = std::clamp(1.0 - (1.0 - last) * t, side.knots[k - 1], kKnotCeiling);
  }
  return side;
}

NullModelRow fitNullRow(std::int32_t n, const std::vector<double>& scores,
                        std::size_t minTail) {
  std::vector<double> up, down;
  for (const double s : scores) {
    if (std::isnan(s)) continue;
    (s >= 0.0 ? up : down).push_back(std::fabs(s));
  }
  const double total = static_cast<double>(up.size() + down.size());
  NullModelRow row;
  row.n = n;
  row.upper =
      fitNullSide(up, total > 0 ? static_cast<double>(up.size()) / total : 0.5, minTail);
  row.lower = fitNullSide(
      down, total > 0 ? static_cast<double>(down.size()) / total : 0.5, minTail);
  return row;
}

double sampledTail(const NullSide& side, const std::vector<double>& descending,
                   std::size_t total, double m, std::size_t tailScores) {
  const double model = null_tail(side, m);
  if (descending.empty() || !(m > 0.0)) return model;
  const double samples = static_cast<double>(total) + 1.0;
  const double extreme = descending.front();
  if (m <= extreme) {
    // The magnitudes at least m lead the list.
    const auto beyond = static_cast<double>(
        std::upper_bound(descending.begin(), descending.end(), m, std::greater<>()) -
        descending.begin());
    return std::max(model, (beyond + 1.0) / samples);
  }
  // Beyond the extreme: from the larger of the model and one sample in
  // (total + 1) there, down as the slower of the model and the power whose
  // exponent is the fitted one less its standard error. The maximum-
  // likelihood exponent of k scores has a standard error of a / sqrt(k);
  // past every score of the sample the fall is the slowest they make likely.
  const double atExtreme = null_tail(side, extreme);
  if (!(atExtreme > 0.0)) return model;
  double fall = model / atExtreme;
  if (tailScores > 0) {
    const double slower =
        side.exponent * (1.0 - 1.0 / std::sqrt(static_cast<double>(tailScores)));
    fall = std::max(fall, std::pow((1.0 - m) / (1.0 - extreme), slower));
  }
  return std::max(atExtreme, 1.0 / samples) * fall;
}

}  // namespace tj
