// The database build of TJSearch.
#include "makedb_mode.h"

#include <cerrno>
#include <cstring>  // for strerror
#include <ctime>

#include "file_source.h"
#include "run_files.h"
#include "stdstreams.h"
#include "trace_db_writer.h"
#include "worker_pool.h"

namespace tj {

// Every protein is read once, on several threads, and the chains a scan
// would take of each (the chosen chains, of the first or of every model)
// are written to the database in list order. A protein that cannot be
// read is reported and left out (status 255 at the end); when none can be,
// no database is written.
int makeDbRun(const SearchSettings& s, std::FILE* out, std::FILE* err) {
  if (noProteinNamed(s)) return fail(err, sorry("must specify input data"));
  OutputRegistry outputs;
  std::vector<std::string> proteins;
  if (const Failure listed = listProteins(s, outputs, proteins, err))
    return fail(err, *listed);
  std::FILE* stream = nullptr;
  if (const Failure problem =
          claimOutput(outputs, s.OMakeDbFichName, "trace database", out, stream)) {
    return fail(err, *problem);
  }
  TraceDbWriter db;
  beginTraceDb(db, stream, static_cast<std::int64_t>(std::time(nullptr)));
  const ChainSource files = fileSource(s, proteins);
  std::vector<ItemChains> read(proteins.size());
  std::vector<char> loaded(proteins.size(), 0);
  bool allRead = true;
  Progress progress = startProgress(err, "files", proteins.size());
  inListOrder(
      proteins.size(), runThreads(s, proteins.size()), err,
      [&](unsigned, std::size_t index, std::FILE* to) {
        const Result<LoadOutcome> load = files.load(index, read[index], to);
        loaded[index] = load.ok() && load.value == LoadOutcome::kRead;
        return true;
      },
      [&](std::size_t index) {
        if (!loaded[index]) {
          allRead = false;
        } else if (const Failure refused =
                       addTraceDbEntry(db, proteins[index], read[index].chains)) {
          clearProgress(progress);
          printProblem(err, *refused);
          allRead = false;
        }
        ItemChains().chains.swap(read[index].chains);
        advanceProgress(progress, 1);
      },
      &progress);
  clearProgress(progress);
  if (db.entries.empty()) {
    return fail(err, sorryf("no protein could be read: no trace database %s written",
                            s.OMakeDbFichName.c_str()));
  }
  finishTraceDb(db, s.gAllModels);
  if (!flushedCleanly(stream)) {
    return fail(err,
                sorryf("cannot write trace database %s: %s", s.OMakeDbFichName.c_str(),
                       std::strerror(writeErrno(outputs, stream))));
  }
  if (const Failure problem = commitOutputs(outputs)) return fail(err, *problem);
  if (s.gVerbose) {
    std::fprintf(
        err, "Wrote trace database %s: %zu of %zu files, %llu chains, %llu residues\n",
        s.OMakeDbFichName.c_str(), db.entries.size(), proteins.size(),
        static_cast<unsigned long long>(db.chains),
        static_cast<unsigned long long>(db.points));
  }
  return allRead ? kExitSuccess : kExitFailure;
}

}  // namespace tj
