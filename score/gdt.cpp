// GDT scores from the shared superposition search.
#include "gdt.h"

namespace tj {

// Turns pair counts into shares of length, then averages two overlapping windows of four; a
// non-positive length leaves every score 0.
GdtScores gdtOfCounts(const int* within, std::int32_t length) {
  GdtScores g;
  if (length <= 0) return g;
  for (int k = 0; k < kGdtCutoffCount; ++k)
    g.share[k] = static_cast<double>(within[k]) / length;
  // Counts 2, 4, 6, 8, 10 of 10 residues give ha 0.5 and ts 0.7.
  g.ha = (g.share[0] + g.share[1] + g.share[2] + g.share[3]) / 4.0;
  g.ts = (g.share[1] + g.share[2] + g.share[3] + g.share[4]) / 4.0;
  return g;
}

GdtScores gdtScores(const double* a, const double* b, std::int32_t n,
                    std::int32_t length) {
  const SearchBest best = searchSuperposition(a, b, n, SearchGoals{0.5, false, true});
  return gdtOfCounts(best.within, length);
}

}  // namespace tj
