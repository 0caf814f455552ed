// The square table of scores drawn as an SVG heatmap: one cell per pair,
// coloured from blue (-1, mirror images) through white (0, unrelated) to red
// (+1, the same shape), grey where a pair has no score; the names along both
// axes and a colour bar.
#ifndef TJ_SCORE_HEATMAP_H
#define TJ_SCORE_HEATMAP_H

#include <string>

#include "score_colour.h"
#include "score_matrix.h"

namespace tj {

/// The whole SVG document, rows and columns in the matrix's order.
std::string heatmapSvg(const ScoreMatrix& matrix, const std::string& title);

}  // namespace tj

#endif
