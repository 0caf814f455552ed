// Order-preserving alignment of two chains from a matrix of residue-pair
// scores: dynamic programming in Gotoh's three states with a cost for
// opening a gap and none for extending it, and free gaps at both ends (an
// alignment may start and end anywhere in either chain). The matrix is
// asked for row by row, so only the traceback grows with the product of
// the lengths.
#ifndef TJ_SCORE_ALIGNMENT_DP_H
#define TJ_SCORE_ALIGNMENT_DP_H

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace tj {

/// Fills row i of the score matrix: the scores of residue i of the first
/// chain against every residue of the second (n2 values).
using ScoreRowFill = std::function<void(std::int32_t i, float* row)>;

/// Buffers of the dynamic programming, kept between alignments of the same
/// chains so that the iterations of a structural alignment allocate once.
struct AlignmentDpBuffers {
  std::vector<unsigned char> from;  // per cell: where each state's best came from
  std::vector<float> rows;          // the score row and two rows of each state
};

/// The pairs (i of the first chain, j of the second; 0-based, increasing in
/// both) of an alignment of chains of n1 and n2 residues that maximises the
/// sum of the pairs' scores less gapOpen for every gap inside the
/// alignment; empty when no pair scores above 0.
std::vector<std::pair<std::int32_t, std::int32_t>> alignByScores(
    std::int32_t n1, std::int32_t n2, float gapOpen, const ScoreRowFill& fill,
    AlignmentDpBuffers& buffers);

}  // namespace tj

#endif
