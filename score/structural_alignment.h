// Structural alignment of two alpha-carbon traces: the order-preserving
// pairing of residues, with gaps, whose TM-score is highest, found as
// Zhang & Skolnick describe (Nucleic Acids Res. 33:2302, 2005). Starts come
// from gapless threading, from an alignment of the secondary structures
// assigned from the alpha carbons, and from superposed fragments; the best
// are refined by dynamic programming on the scores 1 / (1 + (d / d0)^2) of
// every residue pair under the current superposition, superposing the new
// pairs again, until the pairs repeat or the TM-score stops rising. A
// rotation cannot superpose a structure on its mirror image, so the second
// structure and its mirror image (x -> -x) are both aligned.
#ifndef TJ_SCORE_STRUCTURAL_ALIGNMENT_H
#define TJ_SCORE_STRUCTURAL_ALIGNMENT_H

#include <cstdint>
#include <utility>
#include <vector>

namespace tj {

/// The alignment found, and its TM-scores.
struct StructuralAlignment {
  /// Residue i of the first trace with residue j of the second (0-based,
  /// increasing in both).
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
  bool mirror = false;  // the pairs align the first with the mirror image of the second
  /// The TM-score of the pairs (against the mirror image when mirror),
  /// normalised by the first trace's length and by the second's.
  double tm1 = 0.0, tm2 = 0.0;
};

/// The alignment of trace y (n2 points, three coordinates each) to trace x
/// (n1 points) that maximises the TM-score normalised by the second trace,
/// over y and its mirror image; the original wins a tie.
StructuralAlignment alignStructures(const double* x, std::int32_t n1, const double* y,
                                    std::int32_t n2);

}  // namespace tj

#endif
