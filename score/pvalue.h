// Probability of a determinant score at least this large by chance, from a
// generalised Pareto tail fitted above a threshold (peaks over threshold).
#ifndef TJ_SCORE_PVALUE_H
#define TJ_SCORE_PVALUE_H

namespace tj {

/// Parameters of the tail fitted to scores of unrelated structure pairs.
constexpr double kPvalueShape = -0.143167;
constexpr double kPvalueScale = 0.07158349;
constexpr double kPvalueThreshold = 0.5;
constexpr double kPvalueBelowShare = 0.9772662;

/// p-value in [0, 1] of the score magnitude x; not-a-number when x is.
double Pvalue(double x, double xi, double sigma, double mu, double below);

}  // namespace tj

#endif
