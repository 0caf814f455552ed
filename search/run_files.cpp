// The files of a TJSearch run.
#include "run_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>  // for strerror

#include "collection.h"
#include "stdstreams.h"
#include "threads.h"

namespace tj {

// Carries the files of a run from option to finished output. listProteins settles which proteins
// are read and registers them as inputs; openNamedOutput then resolves each output to a caller's
// stream or a claimed file; finish flushes the streams and commits the files. The registry is
// shared by all three, and inputs must enter it before outputs are claimed.
unsigned runThreads(const SearchSettings& s, std::size_t items) {
  return resolveThreads(static_cast<long>(s.gThreads), items);
}

bool noProteinNamed(const SearchSettings& s) {
  return (s.IProtFichNames.empty() && s.IProtListFichName.empty()) ||
         std::any_of(s.IProtFichNames.begin(), s.IProtFichNames.end(),
                     [](const std::string& name) { return name.empty(); });
}

Failure listProteins(const SearchSettings& s, OutputRegistry& outputs,
                     std::vector<std::string>& proteins, std::FILE* err) {
  std::vector<std::string> skipped;
  if (const Failure listed =
          expandProteins(s.IProtFichNames, s.IProtListFichName,
                         FolderFiles::kStructuresAndCoordinates, proteins, skipped))
    return listed;
  reportSkipped(skipped, s.gVerbose, err);
  if (s.gShards > 0) {
    // The list is cut to this shard's half-open range before registration, so proteins of other
    // shards are not registered here.
    const auto [begin, end] = shardRange(proteins.size(), s.gShard, s.gShards);
    proteins =
        std::vector<std::string>(proteins.begin() + static_cast<std::ptrdiff_t>(begin),
                                 proteins.begin() + static_cast<std::ptrdiff_t>(end));
  }
  for (const auto& name : proteins) {
    if (name == "-") {
      addInput(outputs, 0);
    } else {
      addInput(outputs, name);
    }
  }
  if (!s.IProtListFichName.empty()) addInput(outputs, s.IProtListFichName);
  return std::nullopt;
}

Failure openNamedOutput(OutputRegistry& outputs, const std::string& name,
                        bool allowStderr, const char* what, std::FILE* out,
                        std::FILE* err, std::FILE*& stream) {
  // Without allowStderr, the word "stderr" is claimed like a file name.
  if (name == "stdout" || (allowStderr && name == "stderr")) {
    stream = name == "stdout" ? out : err;
    return std::nullopt;
  }
  return claimOutput(outputs, name, what, out, stream);
}

int finish(OutputRegistry& outputs, const SearchSettings& s, std::FILE* result,
           std::FILE* log, std::FILE* err, int status) {
  // A null result with nothing registered as output leaves nothing to flush.
  if (!outputs.outputs.empty() || result != nullptr) {
    if (result != nullptr && !flushedCleanly(result)) {
      return fail(err, sorryf("cannot write the result to %s: %s", s.OFichName.c_str(),
                              std::strerror(writeErrno(outputs, result))));
    }
    if (log != nullptr && !flushedCleanly(log)) {
      return fail(err,
                  sorryf("cannot write the run summary to %s: %s", s.OLogFichName.c_str(),
                         std::strerror(writeErrno(outputs, log))));
    }
  }
  // Committing comes last: a failed flush has already returned, so no output is renamed over an
  // older file.
  if (const Failure problem = commitOutputs(outputs)) return fail(err, *problem);
  // A failure status passed in still reaches this point, so a scan with one unreadable protein
  // among many keeps its results.
  return status;
}

}  // namespace tj
