// Fold measures of one comparison: one superposition search for the
// TM-score and both GDT scores, and lDDT against the second structure.
#include "fold_measures.h"

#include "gdt.h"
#include "superposition_search.h"

namespace tj {

FoldMeasures foldMeasures(const double* x, const double* y, std::int32_t n,
                          const MeasuredTrace& first, const MeasuredTrace& second,
                          const std::vector<ResiduePair>* pairs,
                          const LddtReference& reference, TmNormalisation norm) {
  FoldMeasures m;
  m.tmLength = tmLength(norm, first.length, second.length);
  const SearchBest best =
      searchSuperposition(x, y, n, SearchGoals{tmD0(m.tmLength), true, true});
  m.tmscore = m.tmLength > 0 ? best.tmSum / m.tmLength : NAN;
  m.tmMotion = best.tm;
  // GDT counts the second structure's residues.
  const GdtScores gdt = gdtOfCounts(best.within, second.length);
  m.gdtTs = second.length > 0 ? gdt.ts : NAN;
  m.gdtHa = second.length > 0 ? gdt.ha : NAN;
  // lDDT looks up each residue of the second structure's partner.
  std::vector<std::int32_t> partner(static_cast<std::size_t>(second.length), -1);
  if (pairs == nullptr) {
    for (std::int32_t k = 0; k < n && k < second.length; ++k) partner[k] = k;
  } else {
    for (const ResiduePair& p : *pairs)
      partner[p.second] = static_cast<std::int32_t>(p.first);
  }
  m.lddt = lddt(reference, first.xyz, partner.data());
  return m;
}

}  // namespace tj
