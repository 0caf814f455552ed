// TM-score (Zhang & Skolnick, Proteins 57:702, 2004): the largest, over
// rigid superpositions, of (1/L) sum over the pairs of 1 / (1 + (d/d0)^2),
// where d is a pair's distance, L a structure's length and
// d0 = 1.24 (L - 15)^(1/3) - 1.8 (at least 0.5) the distance at which a
// pair counts half.
#ifndef TJ_SCORE_TM_SCORE_H
#define TJ_SCORE_TM_SCORE_H

#include <cstdint>

#include "superpose.h"

namespace tj {

/// Which length normalises the TM-score: the first structure's, the
/// second's (the default: the second is the reference), or their mean.
enum class TmNormalisation { kFirst, kSecond, kAverage };

/// "1", "2" or "avg", as the option names them.
const char* tmNormalisationName(TmNormalisation norm);

/// The length L of structures of length1 and length2 residues.
double tmLength(TmNormalisation norm, std::int32_t length1, std::int32_t length2);

/// The TM-score's d0 for length L.
double tmD0(double length);

/// A TM-score with the superposition that reaches it (x' = r x + t moves
/// the second structure onto the first), and the L and d0 it used.
struct TmScore {
  double score = 0.0;
  double length = 0.0;
  double d0 = 0.5;
  Motion motion;
};

/// The TM-score of the motion m of b onto a (n pairs), normalised by length.
double tmScoreOf(const double* a, const double* b, std::int32_t n, const Motion& m,
                 double length);

/// The TM-score of b onto a (n pairs) normalised by length, with the best
/// superposition the search finds.
TmScore tmScore(const double* a, const double* b, std::int32_t n, double length);

}  // namespace tj

#endif
