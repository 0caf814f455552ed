// GDT-TS and GDT-HA (Zemla, Nucleic Acids Res. 31:3370, 2003): for each
// distance cutoff, the largest share of the reference's residues that some
// rigid superposition brings within the cutoff of their partner; GDT-TS is
// the mean of the shares at 1, 2, 4 and 8 angstroms, GDT-HA (high
// accuracy) at 0.5, 1, 2 and 4.
#ifndef TJ_SCORE_GDT_H
#define TJ_SCORE_GDT_H

#include <cstdint>

#include "superposition_search.h"

namespace tj {

/// Both GDT scores with the shares they average (at kGdtCutoffs).
struct GdtScores {
  double ts = 0.0, ha = 0.0;
  double share[kGdtCutoffCount] = {};
};

/// The scores of the pair counts within each cutoff out of length residues.
GdtScores gdtOfCounts(const int* within, std::int32_t length);

/// The GDT scores of b onto a (n pairs) out of length residues, each cutoff
/// searched on its own.
GdtScores gdtScores(const double* a, const double* b, std::int32_t n,
                    std::int32_t length);

}  // namespace tj

#endif
