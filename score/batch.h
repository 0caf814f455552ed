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
#include "tm_score.h"
#include "trace.h"

namespace tj {

enum class BatchMode { kNone, kMany, kAll, kEnsemble };

/// Which measure fills the square table and the heatmap.
enum class TableMeasure {
  kTjscore,
  kTmscore,
  kGdtTs,
  kGdtHa,
  kLddt,
  kTmscore1,
  kTmscore2
};

/// The measure's column name ("tjscore", "tmscore", "gdt_ts", "gdt_ha",
/// "lddt"), as -tableof names it.
const char* tableMeasureName(TableMeasure measure);

/// The measure of a column name; false for a name that is none.
bool tableMeasureOf(const std::string& name, TableMeasure& measure);

/// What a batch run is asked to do.
struct BatchSettings {
  BatchMode mode = BatchMode::kNone;
  std::string list;       // -many, -all: a list file or folder; -ensemble: the file
  std::string reference;  // -many: the structure compared with each of the list
  // -many: the reference's (0) and the others' (1); -all, -ensemble: 0 for all.
  Selection selection[2];
  PairingMethod pairing = PairingMethod::kIndex;
  TmNormalisation tmNorm = TmNormalisation::kSecond;
  bool json = false;        // JSON Lines instead of TSV
  unsigned threads = 0;     // 0: every usable core
  std::string outFile;      // -o; empty: standard output
  std::string tableFile;    // -table: the square table of scores
  std::string heatmapFile;  // -heatmap: that table drawn
  TableMeasure tableMeasure = TableMeasure::kTjscore;  // -tableof
  std::string reportFile;  // -report: the page of the square table
  bool verbose = false;    // -v: name each file of a folder that is skipped
};

/// Runs the batch; returns 0 when every pair was scored, else -1 after
/// every row (or at once, for a run that cannot start).
int runBatch(const BatchSettings& settings, std::FILE* out, std::FILE* err);

}  // namespace tj

#endif
