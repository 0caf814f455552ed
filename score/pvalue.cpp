// Generalised Pareto tail: P(X > x) = (1 - F) (1 + xi (x - mu) / sigma)^(-1/xi)
// above the threshold mu; below it the same expression, scaled down, serves
// as a conservative estimate.
#include "pvalue.h"

#include <algorithm>
#include <cmath>

namespace tj {

namespace {

// Below the threshold the tail formula overestimates; this factor was fitted
// with the parameters above.
constexpr double kBelowThresholdDivisor = 1.38;

}  // namespace

double Pvalue(double x, double xi, double sigma, double mu, double below) {
  if (std::isnan(x)) return x;
  if (0.01 * mu >= std::fabs(x)) return 1.0;
  double base = ((x - mu) * xi / sigma) + 1.0;
  if (!(base > 0.0)) base = 0.0;
  double p = std::pow(base, -1.0 / xi) * (1.0 - below);
  if (mu >= std::fabs(x)) p /= kBelowThresholdDivisor;
  // The fitted tail exceeds 1 for scores just above 0.005; a probability
  // cannot.
  return std::min(p, 1.0);
}

}  // namespace tj
