// The superposition search that the TM-score and the GDT scores share: the
// rigid motion of the second structure that maximises a sum over the pairs
// is found as Zhang & Skolnick (Proteins 57:702, 2004) describe for the
// TM-score and Zemla (Nucleic Acids Res. 31:3370, 2003) for GDT. Seed
// fragments of several lengths at several starting points are superposed;
// from each, the pairs that the motion brings within a distance cutoff are
// superposed again, until that set stops changing (or its measure stops
// improving). Every motion the search visits is scored for every measure at
// once, and each keeps its best.
#ifndef TJ_SCORE_SUPERPOSITION_SEARCH_H
#define TJ_SCORE_SUPERPOSITION_SEARCH_H

#include <array>
#include <cstdint>
#include <vector>

#include "superpose.h"

namespace tj {

/// The GDT distance cutoffs in angstroms, ascending: GDT-HA averages the
/// first four, GDT-TS the last four.
inline constexpr double kGdtCutoffs[] = {0.5, 1.0, 2.0, 4.0, 8.0};
inline constexpr int kGdtCutoffCount = 5;

/// The best motions found, and the sums they reach over the pairs.
struct SearchBest {
  double tmSum = 0.0;  // sum over the pairs of 1 / (1 + (d / d0)^2)
  Motion tm;
  int within[kGdtCutoffCount] = {};  // pairs closer than each GDT cutoff
  Motion gdt[kGdtCutoffCount];
};

/// What to search for: the TM-score's d0 (always scored), whether to run
/// the TM-score's own search, and whether to run one for each GDT cutoff.
struct SearchGoals {
  double d0 = 0.5;
  bool tm = true;
  bool gdt = true;
};

/// The best motions of the second set b onto the first a (n paired points
/// each, three coordinates a point) that the search finds. With no pairs
/// every sum is 0 and every motion the identity.
SearchBest searchSuperposition(const double* a, const double* b, std::int32_t n,
                               const SearchGoals& goals);

/// The squared distance of pair l of a and b (three coordinates a point)
/// after the motion m of b.
double distanceSq(const double* a, const double* b, std::int32_t l, const Motion& m);

/// Sum over the pairs of 1 / (1 + (d / d0)^2) for the pairs' distances d
/// after the motion m of b; the TM-score's sum, computed point by point.
double tmSumOf(const double* a, const double* b, std::int32_t n, const Motion& m,
               double d0);

/// Pairs that the motion m of b brings closer than cutoff to their partner.
int withinOf(const double* a, const double* b, std::int32_t n, const Motion& m,
             double cutoff);

/// The fingerprint by which the search knows a set of pairs, as its pass
/// gathers it for the pairs that the motion m of b brings closer than cutoff
/// to their partner: the set's size and two sums over the set of a 64-bit
/// key of each pair's index (of the keys' low halves and of their high
/// halves, each modulo 2^32). A start of the search stops at a set whose
/// fingerprint it has met already.
std::array<std::uint32_t, 3> selectedSetFingerprint(const double* a, const double* b,
                                                    std::int32_t n, const Motion& m,
                                                    double cutoff);

}  // namespace tj

#endif
