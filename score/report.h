// What TJscore reports besides its result line: the handedness verdict, the
// machine-readable result, the superposition matrix and the profile table.
#ifndef TJ_SCORE_REPORT_H
#define TJ_SCORE_REPORT_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fold_measures.h"
#include "pairing.h"
#include "superpose.h"
#include "trace.h"

namespace tj {

/// p-value at or below which a score's sign is taken as the handedness.
constexpr double kVerdictPvalue = 0.01;

/// "same", "mirror" or "undetermined" (p-value above kVerdictPvalue, or a
/// score that is not a number).
const char* handedness_verdict(double score, double pvalue);

/// One structure of the comparison, as reported.
struct ReportedStructure {
  std::string file;
  std::string chains;  // chain identifiers of the trace, in order, comma-separated
  int length = 0;      // points of the trace
  bool read = true;    // false: the file could not be read (chains and length unknown)
};

/// Everything a result row carries.
struct ScoreReport {
  ReportedStructure first, second;
  PairingMethod pairing = PairingMethod::kIndex;
  int points = 0;         // pairs of points compared
  double identity = NAN;  // of the pairs' residues, when paired by alignment
  double score = 0, rmsd = 0;
  double pvalue = 0;       // calibrated at the number of points: what the verdict uses
  double tablePvalue = 0;  // the fixed table's, which the default line prints
  std::string verdict;
  bool scored = true;     // false: the pair failed, and only what is known is shown
  FoldMeasures measures;  // not a number where not computed
  // Paired by structure: whether the pairs align the first structure with
  // the mirror image of the second, and the alignment's TM-scores (against
  // that image) normalised by the first structure's length and the second's.
  bool alignedToMirror = false;
  double alignedTm1 = NAN, alignedTm2 = NAN;
};

/// What a batch row adds to the columns of a single run's: the models of
/// a pair of an ensemble's models or the frame of a trajectory, and the status (ok, or
/// the message of a pair that failed).
struct RowExtras {
  bool models = false;
  int model1 = 0, model2 = 0;
  bool frames = false;  // a row of a trajectory: the frame (from 1) of structure1
  long frame = 0;
  std::string status;
};

/// The chain identifiers of a trace, in order of appearance, comma-separated.
std::string traceChains(const Trace& trace);

/// The header line of the TSV result, with extras' columns after the
/// single run's when given; pairs by structure add the alignment's columns.
std::string reportTsvHeader(const RowExtras* extras = nullptr,
                            PairingMethod pairing = PairingMethod::kIndex);

/// "mirror" or "original": the image of the second structure that pairs
/// by structure align.
const char* alignedImageName(bool mirror);

/// One row of the TSV result, tab-separated, with its newline: the version
/// column, last of a single run's, names what wrote it; a batch row adds
/// extras' columns after it. A pair not scored has "-" in every field it
/// never had.
std::string reportTsvRow(const ScoreReport& r, const RowExtras* extras = nullptr);

/// A header line and one row, tab-separated.
void writeReportTsv(std::FILE* out, const ScoreReport& r);

/// The local handedness profile with what its rows show: the residues of
/// each window's pairs in both traces. Only the windows that are pieces of
/// the chains (chainWindows) are rows.
struct ProfileTable {
  const std::vector<double>* scores = nullptr;
  int w = 0;
  const Trace* first = nullptr;
  const Trace* second = nullptr;
  const std::vector<ResiduePair>* pairs = nullptr;
  const std::vector<bool>* rows = nullptr;  // which windows are rows
};

/// One JSON object on one line; not-a-number values are null. With a
/// profile, the object holds it as the array "profile", a window each; the
/// last field, "version", names the program and its version.
void writeReportJson(std::FILE* out, const ScoreReport& r,
                     const ProfileTable* profile = nullptr);

/// The same object as text with its newline, with extras' models or frame
/// before the version and their status after it: one line of JSON Lines.
/// A pair not scored has null in every field it never had.
std::string reportJsonLine(const ScoreReport& r, const ProfileTable* profile,
                           const RowExtras* extras);

/// The motion of the second structure onto the first, with its convention.
void writeMatrix(std::FILE* out, const Motion& m, const ScoreReport& r);

/// The profile table: window ends (1-based), residues at both ends in both
/// structures, score.
void writeProfileTsv(std::FILE* out, const ProfileTable& profile);

}  // namespace tj

#endif
