// lDDT on alpha carbons (Mariani et al., Bioinformatics 29:2722, 2013), a
// measure that needs no superposition: over every pair of residues of the
// reference closer than 15 angstroms there, and each threshold of 0.5, 1, 2
// and 4 angstroms, the pair is preserved when both residues have a partner
// in the model and the partners' distance differs from the reference's by
// less than the threshold. lDDT is the share of preserved pairs and
// thresholds; a residue's lDDT counts the pairs it belongs to.
#ifndef TJ_SCORE_LDDT_H
#define TJ_SCORE_LDDT_H

#include <cstdint>
#include <vector>

namespace tj {

/// Pairs of reference residues closer than this (angstroms) are counted.
inline constexpr double kLddtRadius = 15.0;
inline constexpr double kLddtThresholds[] = {0.5, 1.0, 2.0, 4.0};

/// The reference's pairs of residues within kLddtRadius, each once (i < j),
/// with their distance; built once for every model compared with it.
struct LddtReference {
  std::int32_t n = 0;  // residues
  std::vector<std::int32_t> i, j;
  std::vector<double> distance;
};

/// The pairs of the n points xyz (three coordinates each).
LddtReference lddtReference(const double* xyz, std::int32_t n);

/// lDDT of the model's points against the reference, where partner[r] is
/// the model point of reference residue r, or -1 when it has none; not a
/// number when the reference has no pair within the radius.
double lddt(const LddtReference& ref, const double* model, const std::int32_t* partner);

/// Each reference residue's lDDT over the pairs it belongs to; not a number
/// for a residue with no neighbour within the radius.
std::vector<double> residueLddt(const LddtReference& ref, const double* model,
                                const std::int32_t* partner);

}  // namespace tj

#endif
