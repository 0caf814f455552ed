// The square table of scores of an all-against-all run: one row and one
// column per structure, in list order.
#ifndef TJ_SCORE_SCORE_MATRIX_H
#define TJ_SCORE_SCORE_MATRIX_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace tj {

/// Scores of every pair, row-major; not a number where a pair has none.
struct ScoreMatrix {
  std::vector<std::string> names;  // of the rows and columns
  std::vector<double> scores;      // names.size() squared
  double& at(std::size_t i, std::size_t j) { return scores[i * names.size() + j]; }
  double at(std::size_t i, std::size_t j) const { return scores[i * names.size() + j]; }
};

/// The table as TSV: a header of the names after an empty corner field,
/// then one row per name, each score with six decimals (nan where none).
void writeScoreTable(std::FILE* out, const ScoreMatrix& matrix);

}  // namespace tj

#endif
