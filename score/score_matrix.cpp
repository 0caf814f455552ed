// The square table of scores as TSV.
#include "score_matrix.h"

#include <string>

#include "tsv.h"

namespace tj {

void writeScoreTable(std::FILE* out, const ScoreMatrix& matrix) {
  const std::size_t n = matrix.names.size();
  std::string line;
  // The tab before each name leaves the corner field empty, so the names stand above their scores.
  for (const std::string& name : matrix.names) line += '\t' + tsvField(name);
  std::fprintf(out, "%s\n", line.c_str());
  for (std::size_t i = 0; i < n; ++i) {
    // Assigning drops the line before; each score then brings its own leading tab, giving n + 1
    // fields as in the header.
    line = tsvField(matrix.names[i]);
    for (std::size_t j = 0; j < n; ++j) {
      char field[32];
      std::snprintf(field, sizeof field, "\t%lf", matrix.at(i, j));
      line += field;
    }
    std::fprintf(out, "%s\n", line.c_str());
  }
}

}  // namespace tj
