// Secondary structure of a protein from its alpha carbons alone: a residue
// is helix or strand when the distances between the alpha carbons of the
// five residues around it (i-2 to i+2) lie near those of an ideal alpha
// helix or beta strand, turn when the ends of that window come close, coil
// otherwise (the assignment of Zhang & Skolnick, Nucleic Acids Res. 33:2302,
// 2005, for the starts of a structural alignment).
#ifndef TJ_SCORE_CA_SECONDARY_STRUCTURE_H
#define TJ_SCORE_CA_SECONDARY_STRUCTURE_H

#include <cstdint>
#include <vector>

namespace tj {

/// The states a residue is assigned.
enum class CaState : unsigned char { kCoil, kHelix, kStrand, kTurn };

/// The state of each of the n residues whose alpha carbons are xyz (three
/// coordinates each); the first two and last two are coil, as are residues
/// next to a chain break (consecutive alpha carbons over 4.5 A apart).
std::vector<CaState> caSecondaryStructure(const double* xyz, std::int32_t n);

}  // namespace tj

#endif
