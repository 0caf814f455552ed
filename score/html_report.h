// TJscore's HTML reports: the page of one comparison (the result, both traces
// superposed in 3D and coloured by the profile, the profile plot, the pairs)
// and the page of a square run (the table of scores as a heatmap whose cells
// show their pair's numbers).
#ifndef TJ_SCORE_HTML_REPORT_H
#define TJ_SCORE_HTML_REPORT_H

#include <string>
#include <vector>

#include "pairing.h"
#include "report.h"
#include "score_matrix.h"
#include "superpose.h"
#include "trace.h"

namespace tj {

/// What the page of one comparison shows.
struct ComparisonView {
  const ScoreReport* report = nullptr;
  const Trace* traces[2] = {nullptr, nullptr};
  const std::vector<ResiduePair>* pairs = nullptr;
  Motion motion;                   // of the second onto the first
  int w = 0;                       // the profile's window
  std::vector<double> pairScores;  // the score each pair shows (pairProfileScores)
  std::string profileSvg;          // the profile plot, as -plot draws it
};

/// The whole page of one comparison.
std::string comparisonPage(const ComparisonView& view);

/// The whole page of a square run: the matrix as a heatmap of clickable
/// cells, and rows (each TSV row of the run under header, tab-separated,
/// without its newline) whose fields a clicked cell shows; cell (i, j) shows
/// row rowOf[i * n + j], or none where it is -1.
std::string squarePage(const std::string& title, const ScoreMatrix& matrix,
                       const std::string& header, const std::vector<std::string>& rows,
                       const std::vector<int>& rowOf);

}  // namespace tj

#endif
