// Global alignment of two protein sequences: Needleman-Wunsch with affine
// gap costs (Gotoh's three-state recurrence) and the BLOSUM62 substitution
// scores.
#ifndef TJ_SCORE_ALIGNMENT_H
#define TJ_SCORE_ALIGNMENT_H

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace tj {

/// Cost of opening a gap (its first position) and of each further position:
/// a gap of L residues costs kGapOpen + (L - 1) * kGapExtend.
constexpr int kGapOpen = 11;
constexpr int kGapExtend = 1;

/// Most cells (length of one sequence times the other's) an alignment fills.
constexpr std::size_t kMaxAlignmentCells = 50'000'000;

/// BLOSUM62 score of two one-letter codes (upper case; B, Z and X included);
/// a letter outside the table scores as X. For the tests: the alignment
/// reads the table directly.
int blosum62(char a, char b);

/// Positions (0-based, increasing in both) of the residues that an optimal
/// global alignment of a with b puts in one column. Ties go to a
/// substitution, then to a gap in b, then to a gap in a. a.size() * b.size()
/// must not exceed kMaxAlignmentCells.
std::vector<std::pair<std::size_t, std::size_t>> alignSequences(std::string_view a,
                                                                std::string_view b);

}  // namespace tj

#endif
