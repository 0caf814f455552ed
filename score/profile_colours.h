// The local handedness profile on the residues: the score each paired
// residue shows, and the colours that the 3D views paint it in.
#ifndef TJ_SCORE_PROFILE_COLOURS_H
#define TJ_SCORE_PROFILE_COLOURS_H

#include <cstddef>
#include <string>
#include <vector>

namespace tj {

/// The score each of pairs pairs shows: that of the window centred on it
/// (window i, of w pairs, is centred on pair i + w/2) when that window is a
/// row of the profile (rows), else not a number.
std::vector<double> pairProfileScores(const std::vector<double>& scores,
                                      const std::vector<bool>& rows, int w,
                                      std::size_t pairs);

/// Red, green and blue in [0, 255].
struct Rgb {
  int r = 0, g = 0, b = 0;
};

/// The colour of a score on the heatmap's diverging scale (heatmapColour):
/// blue at -1 (mirror), white at 0, red at +1 (same); grey when not a number.
Rgb profileRgb(double score);

}  // namespace tj

#endif
