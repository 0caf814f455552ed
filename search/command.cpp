// TJSearch command: parse, open the query, create the outputs, read both
// files, and score them when their sizes agree.
#include "command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>  // for strerror
#include <optional>
#include <string>

#include "argstr.h"
#include "input.h"
#include "output.h"
#include "similarity.h"
#include "stdstreams.h"
#include "util.h"

namespace {

constexpr int kExitFailure = -1;

// Opens an output named by an option; "stdout"/"stderr" select the caller's
// streams where the option allows them. Reports and returns false on failure.
bool openOutput(const std::string& name, bool allowStderr, const char* what, int queryFd,
                const std::string& proteinName, std::FILE* out, std::FILE* err,
                OutputStream& stream) {
  if (name == "stdout" || (allowStderr && name == "stderr")) {
    stream.file = name == "stdout" ? out : err;
    stream.owned = false;
    return true;
  }
  return createOutput(name, what, {queryFd}, {proteinName}, err, stream);
}

// Reads one input into whole x y z points, or reports why not: a structure
// file (PDB or mmCIF, by content) gives its first chain's alpha carbons,
// anything else is coordinate text.
std::optional<DoubleVector> readPoints(InputFile& input, const std::string& name,
                                       bool pdbxyz, std::FILE* err) {
  DoubleVector v;
  const InputFormat format = detectFormat(input.reader);
  if (format != InputFormat::kText) {
    Trace trace;
    trace.keepResidues = false;
    if (const auto message =
            readStructure(input, name, format, Selection{}, trace, err)) {
      std::fprintf(err, "%s\n", message->c_str());
      return std::nullopt;
    }
    v.data = std::move(trace.xyz);
    return v;
  }
  std::string header;
  if (const auto problem = readDoubleVector(input.reader, v, &header, pdbxyz)) {
    std::fprintf(err, "%s\n", readProblemMessage(name, *problem, input.reader).c_str());
    return std::nullopt;
  }
  if (v.data.empty()) {
    std::fprintf(err, "Sorry: no coordinates in %s\n", name.c_str());
    return std::nullopt;
  }
  if (v.data.size() % 3 != 0) {
    std::fprintf(err, "Sorry: %s holds %zu values, not whole x y z points\n",
                 name.c_str(), v.data.size());
    return std::nullopt;
  }
  return v;
}

}  // namespace

int runTJSearch(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  SearchSettings s;
  switch (parseArgstr(argc, argv, s, err)) {
    case ParseOutcome::kFail:
      return kExitFailure;
    case ParseOutcome::kHelp:
      return printUsage(err) ? 0 : kExitFailure;
    case ParseOutcome::kVersion:
      std::fprintf(out, "TJSearch %s\n", TJ_VERSION);
      return flushedCleanly(out) ? 0 : kExitFailure;
    case ParseOutcome::kRun:
      break;
  }
  if (s.IFragFichName.empty() || s.IProtFichName.empty()) {
    std::fprintf(err, "Sorry: must specify input data\n");
    return kExitFailure;
  }

  InputFile query;
  if (!openInput(s.IFragFichName, query)) {
    std::fprintf(err, "Sorry: cannot open xyz file for query: %s\n",
                 s.IFragFichName.c_str());
    return kExitFailure;
  }
  OutputStream log;
  OutputStream result;
  if (!openOutput(s.OLogFichName, true, "log file", query.fd, s.IProtFichName, out, err,
                  log) ||
      !openOutput(s.OFichName, false, "output file", query.fd, s.IProtFichName, out, err,
                  result)) {
    return kExitFailure;
  }
  if (!prmtrsSumary(log.file, s)) {
    std::fprintf(err, "Sorry: cannot write the run summary to %s: %s\n",
                 s.OLogFichName.c_str(), std::strerror(errno));
    return kExitFailure;
  }

  if (s.gVerbose) std::fprintf(err, "Reading %s\n", s.IFragFichName.c_str());
  const auto q = readPoints(query, s.IFragFichName, s.gPDBxyz, err);
  if (!q) return kExitFailure;
  const auto nq = static_cast<std::int32_t>(q->data.size() / 3);
  if (s.gVerbose) std::fprintf(err, "  Read %d coordinates\n", nq);

  InputFile protein;
  if (!openInput(s.IProtFichName, protein)) {
    std::fprintf(err, "Sorry: cannot open protein file to scan: %s\n",
                 s.IProtFichName.c_str());
    return kExitFailure;
  }
  if (s.gVerbose) std::fprintf(err, "Reading %s\n", s.IProtFichName.c_str());
  const auto p = readPoints(protein, s.IProtFichName, s.gPDBxyz, err);
  if (!p) return kExitFailure;
  const auto np = static_cast<std::int32_t>(p->data.size() / 3);
  if (s.gVerbose) std::fprintf(err, "  Read %d coordinates\n", np);

  // Different sizes are not an error: nothing to compare, nothing printed.
  if (np != nq) {
    if (s.gVerbose) std::fprintf(err, "Input data of different size %d %d \n", nq, np);
  } else {
    const double score = globdet(q->data.data(), p->data.data(), np);
    std::fprintf(result.file, "%13s %13s %lf\n", s.IFragFichName.c_str(),
                 s.IProtFichName.c_str(), score);
  }
  if (!finishOutput(result)) {
    std::fprintf(err, "Sorry: cannot write the result to %s: %s\n", s.OFichName.c_str(),
                 std::strerror(errno));
    return kExitFailure;
  }
  if (!finishOutput(log)) {
    std::fprintf(err, "Sorry: cannot write the run summary to %s: %s\n",
                 s.OLogFichName.c_str(), std::strerror(errno));
    return kExitFailure;
  }
  return 0;
}
