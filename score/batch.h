// TJscore on many structures in one run: one against many, all against
// all, every pair of models of an ensemble. Each structure is read once
// (the files in parallel), then the pairs are scored on several threads
// and written in a fixed order, one row each, as the single run's TSV or
// JSON row with a status.
#ifndef TJ_SCORE_BATCH_H
#define TJ_SCORE_BATCH_H

#include <cstdio>
#include <string>

#include "pairing.h"
#include "trace.h"

namespace tj {

enum class BatchMode { kNone, kMany, kAll, kEnsemble };

/// What a batch run is asked to do.
struct BatchSettings {
  BatchMode mode = BatchMode::kNone;
  std::string list;       // -many, -all: a list file or folder; -ensemble: the file
  std::string reference;  // -many: the structure compared with each of the list
  // -many: the reference's (0) and the others' (1); -all, -ensemble: 0 for all.
  Selection selection[2];
  PairingMethod pairing = PairingMethod::kIndex;
  bool json = false;        // JSON Lines instead of TSV
  unsigned threads = 0;     // 0: every usable core
  std::string outFile;      // -o; empty: standard output
  std::string tableFile;    // -table: the square table of scores
  std::string heatmapFile;  // -heatmap: that table drawn
};

/// Runs the batch; returns 0 when every pair was scored, else -1 after
/// every row (or at once, for a run that cannot start).
int runBatch(const BatchSettings& settings, std::FILE* out, std::FILE* err);

}  // namespace tj

#endif
