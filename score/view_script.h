// Scripts for molecular viewers that show a comparison: the first structure
// and the moved second, both coloured by the local handedness profile.
#ifndef TJ_SCORE_VIEW_SCRIPT_H
#define TJ_SCORE_VIEW_SCRIPT_H

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "pairing.h"
#include "trace.h"

namespace tj {

/// The viewers a script is written for.
enum class Viewer { kPymol, kChimerax };

/// The viewer a script's name asks for: .pml PyMOL, .cxc ChimeraX (letter
/// case aside); none for any other name.
std::optional<Viewer> viewerFor(const std::string& name);

/// Whether a script for viewer can name the file name: a ChimeraX command
/// line ends at a line break and quotes a word in ' or " with no escape, so
/// it cannot name a file whose name holds a line break or both quote marks
/// (a PyMOL script names any file through a Python string).
bool viewerCanName(Viewer viewer, const std::string& name);

/// What a script shows.
struct ViewScene {
  std::string first;         // the first structure's file
  std::string second;        // the file of the second structure moved onto the first
  std::string secondSource;  // the second structure's own file, named in the comment
  const Trace* traces[2] = {nullptr, nullptr};
  const std::vector<ResiduePair>* pairs = nullptr;
  std::vector<double> pairScores;  // the score each pair shows (pairProfileScores)
  int w = 0;
};

/// The script for viewer: load both files, show their alpha-carbon traces as
/// cartoons, colour every paired residue of both by the score it shows (in
/// steps of 0.1) and the rest grey.
std::string viewScript(Viewer viewer, const ViewScene& scene);

}  // namespace tj

#endif
