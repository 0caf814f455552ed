// The colour scale of scores shared by every picture of both programs.
#ifndef TJ_CLI_SCORE_COLOUR_H
#define TJ_CLI_SCORE_COLOUR_H

#include <string>

namespace tj {

/// The colour of a score as "#rrggbb": blue at -1, white at 0, red at +1,
/// linear in between; grey for a score that is not a number.
std::string heatmapColour(double score);

}  // namespace tj

#endif
