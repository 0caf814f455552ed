// Score, RMSD, p-values and verdict of one pair of point sets.
#include "pair_score.h"

#include <cmath>
#include <limits>

#include "null_model.h"
#include "pvalue.h"
#include "rmsd.h"
#include "similarity.h"

namespace tj {

void scorePoints(const double* x, const double* y, std::int32_t n, bool degenerate,
                 ScoreReport& report) {
  // Flat or collinear traces (or fewer than four points) have no score.
  report.score = degenerate ? std::numeric_limits<double>::quiet_NaN() : NTJ(x, y, n);
  report.rmsd = rmsd(x, y, n);
  report.tablePvalue = Pvalue(std::fabs(report.score), kPvalueShape, kPvalueScale,
                              kPvalueThreshold, kPvalueBelowShare);
  report.pvalue = calibrated_pvalue(report.score, n);
  report.verdict = handedness_verdict(report.score, report.pvalue);
}

double pairedScore(const double* x, const double* y, std::int32_t n) {
  return shape_score(NTJ(x, y, n), x, y, n);
}

void scorePairedPoints(const double* x, const double* y, std::int32_t n,
                       ScoreReport& report) {
  report.points = n;
  scorePoints(x, y, n, degenerate_set(x, n) || degenerate_set(y, n), report);
}

}  // namespace tj
