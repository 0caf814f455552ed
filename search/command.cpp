// TJSearch command: parse the options, then run the mode they ask for.
#include "command.h"

#include "argstr.h"
#include "fail.h"
#include "makedb_mode.h"
#include "merge_mode.h"
#include "problem.h"
#include "query_run.h"
#include "quiet.h"
#include "stdstreams.h"

namespace tj {

// Parses argv into one settings object and hands it to a single run: merging is tested before the
// database build, and a query run is what remains. Help and version requests return inside the
// switch, so they start no run.
int runTJSearch(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  SearchSettings s;
  const Result<Request> asked = parseArgstr(argc, argv, s, err);
  if (!asked.ok()) return fail(err, *asked.problem);
  setQuiet(s.gQuiet);
  switch (asked.value) {
    case Request::kHelp:
      return printUsage(err) ? kExitSuccess : kExitFailure;
    case Request::kHelpOnStdout:
      return printUsage(out) ? kExitSuccess : kExitFailure;
    case Request::kVersion:
      std::fprintf(out, "TJSearch %s\n", TJ_VERSION);
      // Output is buffered, so a failed write may surface only at the flush.
      return flushedCleanly(out) ? kExitSuccess : kExitFailure;
    case Request::kRun:
      break;
  }
  if (s.gMerge) return mergeRun(s, out, err);
  if (s.gMakeDb) return makeDbRun(s, out, err);
  return queryRun(s, out, err);
}

}  // namespace tj
