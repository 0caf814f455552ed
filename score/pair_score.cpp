// Score, RMSD, p-values and verdict of one pair of point sets.
#include "pair_score.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "null_model.h"
#include "pvalue.h"
#include "rmsd.h"
#include "similarity.h"

namespace tj {

// Fills a ScoreReport for one set of paired points, where point i of x belongs to point i of y.
// The entry points differ in what they start from: bare point arrays, two traces with a pairing,
// or a frame of equal length. They share this step, which sets the score first because both
// p-values and the verdict are derived from it. Pairing details and fold measures are added
// afterwards.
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

// Returns a score alone, without a report; NTJ's value goes through shape_score together with the
// points.
double pairedScore(const double* x, const double* y, std::int32_t n) {
  return shape_score(NTJ(x, y, n), x, y, n);
}

void scorePairedPoints(const double* x, const double* y, std::int32_t n,
                       ScoreReport& report) {
  report.points = n;
  scorePoints(x, y, n, degenerate_set(x, n) || degenerate_set(y, n), report);
}

void addPairingFields(const Pairing& pairing, ScoreReport& report) {
  if (pairing.method == PairingMethod::kAlign || pairing.method == PairingMethod::kStruct)
    report.identity = pairing.identity();
  if (pairing.method != PairingMethod::kStruct) return;
  report.alignedToMirror = pairing.mirror;
  report.alignedTm1 = pairing.tm1;
  report.alignedTm2 = pairing.tm2;
  // The larger of the two values decides, so one that reaches the threshold is enough to keep the
  // verdict.
  if (std::max(pairing.tm1, pairing.tm2) < kStructVerdictTm)
    report.verdict = "undetermined";
}

void scorePairs(const Trace& a, const Trace& b, const Pairing& pairing,
                const LddtReference& bReference, TmNormalisation norm,
                ScoreReport& report) {
  const auto n = static_cast<std::int32_t>(pairing.pairs.size());
  report.points = n;
  const std::vector<double> x = pairedPoints(a, pairing.pairs, 0);
  const std::vector<double> y = pairedPoints(b, pairing.pairs, 1);
  scorePoints(x.data(), y.data(), n,
              degenerate_set(x.data(), n) || degenerate_set(y.data(), n), report);
  // Has to follow scorePoints, which would otherwise overwrite an "undetermined" verdict set here.
  addPairingFields(pairing, report);
  report.measures =
      foldMeasures(x.data(), y.data(), n, {a.xyz.data(), coordinateSet(a).n},
                   {b.xyz.data(), coordinateSet(b).n}, &pairing.pairs, bReference, norm);
}

void scoreFrame(const double* x, const double* y, std::int32_t n, bool yDegenerate,
                const LddtReference* reference, ScoreReport& report) {
  report.points = n;
  // The caller supplies the answer for y, so only x is tested here, and not even that when y is
  // already degenerate.
  scorePoints(x, y, n, yDegenerate || degenerate_set(x, n), report);
  if (reference != nullptr) {
    // No pair list is passed: x and y serve both as the paired points and as the complete sets.
    report.measures = foldMeasures(x, y, n, {x, n}, {y, n}, nullptr, *reference,
                                   TmNormalisation::kSecond);
  }
}

}  // namespace tj
