// The numbers of one comparison: score, RMSD, both p-values and the
// handedness verdict of two sets of paired points. Single runs and batch
// runs compute them here, so that their rows agree to the last digit.
#ifndef TJ_SCORE_PAIR_SCORE_H
#define TJ_SCORE_PAIR_SCORE_H

#include <cstdint>

#include "report.h"

namespace tj {

/// Fills report's score, RMSD, p-values and verdict from the n paired points
/// x and y (three coordinates each). degenerate: either set has no shape
/// (degenerate_set), which a batch knows once per structure for pairs by
/// position; the score is then not a number.
void scorePoints(const double* x, const double* y, std::int32_t n, bool degenerate,
                 ScoreReport& report);

/// The score of n paired points x and y as reported: not-a-number for flat
/// or collinear sets, or fewer than four points.
double pairedScore(const double* x, const double* y, std::int32_t n);

/// The same numbers as scorePoints, with the points counted and the sets'
/// shapes looked at here.
void scorePairedPoints(const double* x, const double* y, std::int32_t n,
                       ScoreReport& report);

}  // namespace tj

#endif
