// The fold measures of one comparison, beside the determinant score: the
// TM-score with its superposition, GDT-TS, GDT-HA and lDDT, over the pairs
// of residues of any pairing. Single and batch runs compute them here.
#ifndef TJ_SCORE_FOLD_MEASURES_H
#define TJ_SCORE_FOLD_MEASURES_H

#include <cmath>
#include <cstdint>
#include <vector>

#include "lddt.h"
#include "pairing.h"
#include "superpose.h"
#include "tm_score.h"

namespace tj {

/// The measures as reported; not a number until computed.
struct FoldMeasures {
  double tmscore = NAN;
  double tmLength = NAN;  // the L that normalises the TM-score
  double gdtTs = NAN, gdtHa = NAN;
  double lddt = NAN;
  Motion tmMotion;  // x' = r x + t moves the second structure onto the first
};

/// One side of a comparison: its whole trace (all residues, paired or not).
struct MeasuredTrace {
  const double* xyz = nullptr;
  std::int32_t length = 0;
};

/// The measures of the n paired points x (of the first structure) and y
/// (of the second), whose traces are first and second; pairs names each
/// pair's residues in both traces (null: pair k is residue k of both).
/// reference is the second trace's lDDT reference (lddtReference of it).
FoldMeasures foldMeasures(const double* x, const double* y, std::int32_t n,
                          const MeasuredTrace& first, const MeasuredTrace& second,
                          const std::vector<ResiduePair>* pairs,
                          const LddtReference& reference, TmNormalisation norm);

}  // namespace tj

#endif
