// TM-score from the shared superposition search.
#include "tm_score.h"

#include <algorithm>
#include <cmath>

#include "superposition_search.h"

namespace tj {

// Turns a sum over the pairs into a TM-score: the chosen length fixes d0, d0 scales each pair's
// distance, and the sum is divided by that same length.
const char* tmNormalisationName(TmNormalisation norm) {
  switch (norm) {
    case TmNormalisation::kFirst:
      return "1";
    case TmNormalisation::kSecond:
      return "2";
    case TmNormalisation::kAverage:
      return "avg";
  }
  return "2";
}

double tmLength(TmNormalisation norm, std::int32_t length1, std::int32_t length2) {
  switch (norm) {
    case TmNormalisation::kFirst:
      return length1;
    case TmNormalisation::kSecond:
      return length2;
    case TmNormalisation::kAverage:
      // Widening before the addition keeps the sum from overflowing 32 bits; the half survives
      // too, so 100 and 101 give 100.5.
      return 0.5 * (static_cast<double>(length1) + length2);
  }
  return length2;
}

double tmD0(double length) {
  // Below about 21 residues the formula falls under 0.5 (and is negative
  // under 15): short chains keep the floor.
  return std::max(0.5, 1.24 * std::cbrt(length - 15.0) - 1.8);
}

double tmScoreOf(const double* a, const double* b, std::int32_t n, const Motion& m,
                 double length) {
  // Dividing by length, not n, lets residues without a pair lower the score; length must not be
  // zero.
  return tmSumOf(a, b, n, m, tmD0(length)) / length;
}

TmScore tmScore(const double* a, const double* b, std::int32_t n, double length) {
  TmScore tm;
  tm.length = length;
  tm.d0 = tmD0(length);
  // The length is fixed, so the motion with the largest sum also has the largest score; the false
  // skips the GDT cutoffs' own searches.
  const SearchBest best = searchSuperposition(a, b, n, SearchGoals{tm.d0, true, false});
  tm.score = best.tmSum / length;
  tm.motion = best.tm;
  return tm;
}

}  // namespace tj
