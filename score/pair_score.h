// The numbers of one comparison: score, RMSD, both p-values and the
// handedness verdict of two sets of paired points. Single runs and batch
// runs compute them here, so that their rows agree to the last digit.
#ifndef TJ_SCORE_PAIR_SCORE_H
#define TJ_SCORE_PAIR_SCORE_H

#include <cstdint>

#include "fold_measures.h"
#include "pairing.h"
#include "report.h"
#include "tm_score.h"
#include "trace.h"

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

/// Below this TM-score (normalised by the shorter structure) pairs found by
/// structural alignment give no verdict: the p-value of the score holds for
/// pairs given in advance, and an alignment that found little in common
/// chose its pairs to fit.
constexpr double kStructVerdictTm = 0.5;

/// What the pairing adds to a report whose score and verdict scorePoints
/// filled: the identity of pairs by an alignment; for pairs by structure
/// the image aligned, the alignment's TM-scores, and the verdict
/// "undetermined" below kStructVerdictTm.
void addPairingFields(const Pairing& pairing, ScoreReport& report);

/// Fills report's points, identity (by an alignment), score, RMSD, p-values,
/// verdict and fold measures from the pairs of a and b that pairing found;
/// bReference is b's lDDT reference (lddtReference of its whole trace).
void scorePairs(const Trace& a, const Trace& b, const Pairing& pairing,
                const LddtReference& bReference, TmNormalisation norm,
                ScoreReport& report);

/// The numbers of frame x of a trajectory against its reference y (n
/// points each, paired by position), as a single run with the frame first
/// and the reference second gives them: points, score, RMSD, p-values and
/// verdict, and the fold measures when y's lDDT reference is given.
/// yDegenerate: y has no shape (degenerate_set), known once per reference.
void scoreFrame(const double* x, const double* y, std::int32_t n, bool yDegenerate,
                const LddtReference* reference, ScoreReport& report);

}  // namespace tj

#endif
