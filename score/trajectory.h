// TJscore -traj: every frame of a trajectory compared with a reference
// structure, one batch row per frame. A trajectory is a DCD file (its alpha
// carbons chosen by a topology structure of the same atoms) or a structure
// file whose models are the frames.
#ifndef TJ_SCORE_TRAJECTORY_H
#define TJ_SCORE_TRAJECTORY_H

#include <cstdio>
#include <string>

#include "trace.h"

namespace tj {

/// What a trajectory run is asked to do.
struct TrajectorySettings {
  std::string reference;         // the structure every frame is compared with
  std::string trajectory;        // -traj
  std::string topology;          // -top; empty: the reference
  Selection referenceSelection;  // -chain1, -model1, -hetatm
  Selection frameSelection;      // -chain2 (of the topology or of each model), -hetatm
  bool json = false;
  unsigned threads = 0;  // 0: every usable core
  std::string outFile;   // -o; empty: standard output
  std::string plotFile;  // -plot: score, RMSD and TM-score against the frame
};

/// Runs the comparison; 0 when every frame was compared, else -1 (after the
/// rows of the frames before a frame that could not be read).
int runTrajectory(const TrajectorySettings& settings, std::FILE* out, std::FILE* err);

}  // namespace tj

#endif
