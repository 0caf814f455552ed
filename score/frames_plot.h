// SVG drawing of a trajectory's comparisons with its reference.
#ifndef TJ_SCORE_FRAMES_PLOT_H
#define TJ_SCORE_FRAMES_PLOT_H

#include <string>
#include <vector>

namespace tj {

/// Two panels against the frame (from 1): the score and the TM-score on
/// [-1, 1], frames of negative score (mirror images) shaded; the RMSD
/// below, from 0 to its largest value. Not-a-number values break the lines.
std::string frames_svg(const std::vector<double>& scores,
                       const std::vector<double>& rmsds,
                       const std::vector<double>& tmscores, const std::string& title);

}  // namespace tj

#endif
