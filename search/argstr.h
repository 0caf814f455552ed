// Command line of the fragment tool: the settings record, the word-by-word
// option parser, the usage text and the run summary.
#ifndef TJ_SEARCH_ARGSTR_H
#define TJ_SEARCH_ARGSTR_H

#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "options.h"
#include "problem.h"

namespace tj {

/// Most hits -top keeps, and most shards -shard cuts a list into.
constexpr long long kMaxTop = 100000000;
constexpr long kMaxShards = 1000000;

/// Program settings, filled by parseArgstr and only read afterwards.
struct SearchSettings {
  std::string IFragFichName;                // -if: query fragment file
  std::string IProtFichName;                // -ip: protein file
  std::string OFichName = "stdout";         // -o: where the result line goes
  std::string OLogFichName = "stderr";      // -olog: where the run summary goes
  bool gPDBxyz = false;                     // -pdbxyz: fixed 8-column fields
  bool gVerbose = false;                    // -v: progress messages
  std::vector<std::string> IProtFichNames;  // every -ip, in order
  std::string IProtListFichName;            // -ipl: file of protein paths
  bool gScan = false;                       // -scan: every window of each protein
  std::size_t gTop = 10;                    // -top: best hits kept
  bool gTopGiven = false;                   // -top given
  bool gUseMin = false;                     // -min given: every hit at or above gMin
  double gMin = 0.0;
  bool gUseMaxE = false;  // -maxe given: only hits of E-value <= gMaxE
  double gMaxE = 0.0;
  bool gRmsd = false;                        // -rmsd: RMSD column for hits
  std::string OReportFichName;               // -report: the scan's HTML page
  bool gAbs = false;                         // -abs: rank by magnitude, mirror images too
  int gShard = 0, gShards = 0;               // -shard K/N; 0/0 when not sharded
  std::vector<std::string> gProteinChains;   // -pchain: the chains scanned
  std::string gQueryChain;                   // -qchain: the query's chain
  bool gAllModels = false;                   // -allmodels: every model scanned
  bool gBreaks = false;                      // -breaks: windows over chain breaks too
  unsigned gThreads = 0;                     // -threads; 0: every usable core
  bool gMerge = false;                       // -merge: combine shard outputs
  std::vector<std::string> IMergeFichNames;  // the shard outputs to merge
  bool gMakeDb = false;                      // -makedb: build a trace database
  std::string OMakeDbFichName;               // the database -makedb writes
  std::vector<std::string> IDbFichNames;     // every -db: trace databases to scan

  bool operator==(const SearchSettings&) const = default;
};

/// The option table parseArgstr reads the words by, in usage order.
std::span<const OptionEntry<SearchSettings>> searchOptions();

/// Fills settings from the words; what they ask for: kHelp for -h or no
/// arguments (the caller prints the usage on standard error), kHelpOnStdout
/// for --help, kVersion for --version, else kRun; or the problem of an
/// option without its value or with a value it refuses. Unknown words, and
/// options given without one they act with, are warned about on warnings.
Result<Request> parseArgstr(int argc, const char* const* argv, SearchSettings& settings,
                            std::FILE* warnings = stderr);

/// Writes the usage text; false when the stream could not take it.
bool printUsage(std::FILE* out);

/// Writes the run summary and flushes it; false when the write failed.
bool prmtrsSumary(std::FILE* log, const SearchSettings& settings);

}  // namespace tj

#endif
