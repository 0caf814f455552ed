// The runs of TJSearch that compare a query with proteins: open the query,
// create the outputs, read the query, then compare it with each protein:
// whole against whole when the sizes agree, or, with -scan, against every
// window of each chain of each protein.
#include "query_run.h"

#include <sys/stat.h>  // for stat

#include <algorithm>
#include <cerrno>
#include <cstring>  // for strerror
#include <memory>
#include <string>
#include <vector>

#include "compare_mode.h"
#include "read.h"
#include "read_points.h"
#include "run_files.h"
#include "scan_mode.h"
#include "trace_db_reader.h"
#include "worker_pool.h"

namespace tj {

namespace {

bool isRegularFile(const std::string& name) {
  struct stat st;
  return name != "-" && stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int queryRun(const SearchSettings& s, std::FILE* out, std::FILE* err) {
  const bool fromDbs = scansDatabases(s);
  if (fromDbs && !(s.IProtFichNames.empty() && s.IProtListFichName.empty())) {
    return fail(err, sorry("a scan reads either protein files (-ip, -ipl) or trace "
                           "databases (-db), not both"));
  }
  if (s.IFragFichName.empty() || (!fromDbs && noProteinNamed(s))) {
    return fail(err, sorry("must specify input data"));
  }

  // Standard input is read once: a protein or list read from it after the
  // query would read what the query left of the stream.
  const Failure stdinTwice = sorry(
      "the query and a protein both name standard input, which can be read only once: "
      "give one of them as a file");
  const bool queryFromStdin = s.IFragFichName == "-";
  if (queryFromStdin && (s.IProtListFichName == "-" ||
                         std::find(s.IProtFichNames.begin(), s.IProtFichNames.end(),
                                   "-") != s.IProtFichNames.end())) {
    return fail(err, *stdinTwice);
  }
  StructureInput query;
  if (openStructure(s.IFragFichName, query)) {
    return fail(err,
                sorryf("cannot open xyz file for query: %s", s.IFragFichName.c_str()));
  }
  // Every input is one the outputs must not replace: the query, each
  // protein or database, the list.
  OutputRegistry outputs;
  addInput(outputs, query.fd);
  std::vector<std::string> proteins;
  std::vector<std::unique_ptr<TraceDb>> dbs;
  if (!fromDbs) {
    if (const Failure listed = listProteins(s, outputs, proteins, err))
      return fail(err, *listed);
    if (queryFromStdin &&
        std::find(proteins.begin(), proteins.end(), "-") != proteins.end())
      return fail(err, *stdinTwice);
  } else if (const Failure problem = openScanDatabases(s, outputs, dbs, err)) {
    return fail(err, *problem);
  }
  std::FILE* log = nullptr;
  std::FILE* result = nullptr;
  if (const Failure problem =
          openNamedOutput(outputs, s.OLogFichName, true, "log file", out, err, log)) {
    return fail(err, *problem);
  }
  if (const Failure problem =
          openNamedOutput(outputs, s.OFichName, false, "output file", out, err, result)) {
    return fail(err, *problem);
  }
  std::FILE* report = nullptr;
  if (s.gScan && !s.OReportFichName.empty()) {
    if (const Failure problem =
            claimOutput(outputs, s.OReportFichName, "report file", out, report))
      return fail(err, *problem);
  }
  if (!prmtrsSumary(log, s)) {
    return fail(err, sorryf("cannot write the run summary to %s: %s",
                            s.OLogFichName.c_str(), std::strerror(errno)));
  }

  Selection queryChain;
  if (!s.gQueryChain.empty()) queryChain.chains = {s.gQueryChain};
  ReadTrace read;
  Failure queryProblem;
  // Without -scan the first protein is read beside the query, on a second
  // thread, when both are regular files (a stream or a pipe named twice is
  // read once, in turn). What each read says is given out as the two reads
  // one after the other give it; nothing of the protein's when the query
  // cannot be read, as then it would not have been opened.
  const bool together = !s.gScan && !proteins.empty() && isRegularFile(s.IFragFichName) &&
                        isRegularFile(proteins.front());
  std::optional<ReadTrace> first;
  inListOrder(together ? 2 : 1, together ? 2 : 1, err,
              [&](unsigned, std::size_t k, std::FILE* messages) {
                if (k == 1) {
                  first = readProtein(proteins.front(), s, Selection{}, false, messages);
                  return true;
                }
                if (s.gVerbose)
                  std::fprintf(messages, "Reading %s\n", s.IFragFichName.c_str());
                queryProblem = readPoints(query, s.IFragFichName, s.gPDBxyz, queryChain,
                                          false, read, messages);
                if (!queryProblem && s.gVerbose)
                  std::fprintf(messages, "  Read %zu coordinates\n",
                               read.trace.xyz.size() / 3);
                return !queryProblem;
              });
  if (queryProblem) return fail(err, *queryProblem);
  const Trace& q = read.trace;
  if (s.gScan) {
    if (const Failure problem = scanQueryProblem(s, q)) return fail(err, *problem);
  }

  // One protein that cannot be read ends the run; among many it is reported,
  // the others are still compared, and their result is kept (status 255).
  bool allRead = true;
  std::size_t named = proteins.size();
  if (s.gScan) {
    ScanOutcome scanned = scanProteins(s, proteins, dbs, q, result, report, err);
    if (scanned.broken) return fail(err, *scanned.broken);
    named = scanned.named;
    allRead = scanned.allRead;
  } else {
    allRead = compareProteins(s, proteins, q, result, err, together ? &first : nullptr);
  }
  if (!allRead && named == 1) return kExitFailure;
  return finish(outputs, s, result, log, err, allRead ? kExitSuccess : kExitFailure);
}

}  // namespace tj
