// SVG drawing of a local handedness profile.
#ifndef TJ_SCORE_PROFILE_PLOT_H
#define TJ_SCORE_PROFILE_PLOT_H

#include <string>
#include <vector>

namespace tj {

/// An SVG line plot of the scores against window position: the zero line,
/// windows of negative score (mirror) shaded; labels names the x axis ends.
std::string profile_svg(const std::vector<double>& scores, int w,
                        const std::string& title, const std::string& firstLabel,
                        const std::string& lastLabel);

}  // namespace tj

#endif
