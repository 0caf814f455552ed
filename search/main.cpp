// TJSearch: reads a query fragment and a protein as coordinate text and, when
// both hold the same number of points, prints their determinant score.
#include <sys/stat.h>  // for stat, fstat

#include <cerrno>
#include <cstdio>
#include <cstring>  // for strerror
#include <optional>
#include <string>

#include "argstr.h"
#include "similarity.h"
#include "util.h"

namespace {

constexpr int kExitFailure = -1;

// Closes a stream this program opened by name, leaving the standard ones.
struct StreamCloser {
  std::FILE* file = nullptr;
  ~StreamCloser() {
    if (file != nullptr && file != stdout && file != stderr) std::fclose(file);
  }
};

bool isSameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when name is an existing file that is the query (already open) or the
// protein: opening it for writing would destroy an input.
bool namesAnInput(const std::string& name, std::FILE* query,
                  const std::string& proteinName) {
  struct stat out {};
  if (::stat(name.c_str(), &out) != 0) return false;
  struct stat in {};
  if (::fstat(fileno(query), &in) == 0 && isSameFile(out, in)) return true;
  return ::stat(proteinName.c_str(), &in) == 0 && isSameFile(out, in);
}

// Opens an output named by an option; "stdout"/"stderr" select the streams
// where the option allows them. Reports and returns nullptr on failure.
std::FILE* openOutput(const std::string& name, bool allowStderr, const char* what,
                      std::FILE* query, const std::string& proteinName) {
  if (name == "stdout") return stdout;
  if (allowStderr && name == "stderr") return stderr;
  if (namesAnInput(name, query, proteinName)) {
    std::fprintf(stderr, "Sorry: %s %s is an input file\n", what, name.c_str());
    return nullptr;
  }
  std::FILE* f = std::fopen(name.c_str(), "w");
  if (f == nullptr) {
    std::fprintf(stderr, "Sorry: cannot create %s %s: %s\n", what, name.c_str(),
                 std::strerror(errno));
  }
  return f;
}

// Reads one coordinate file into whole x y z points, or reports why not.
std::optional<DoubleVector> readPoints(std::FILE* file, const std::string& name,
                                       bool pdbxyz) {
  DoubleVector v;
  std::string header;
  if (const auto problem = readDoubleVector(file, v, &header, pdbxyz)) {
    if (problem->line > 0) {
      std::fprintf(stderr, "Sorry: %s line %ld: %s\n", name.c_str(), problem->line,
                   problem->what.c_str());
    } else {
      std::fprintf(stderr, "Sorry: cannot read %s: %s\n", name.c_str(),
                   std::strerror(problem->readErrno));
    }
    return std::nullopt;
  }
  if (v.data.empty()) {
    std::fprintf(stderr, "Sorry: no coordinates in %s\n", name.c_str());
    return std::nullopt;
  }
  if (v.data.size() % 3 != 0) {
    std::fprintf(stderr, "Sorry: %s holds %zu values, not whole x y z points\n",
                 name.c_str(), v.data.size());
    return std::nullopt;
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  SearchSettings s;
  if (!parseArgstr(argc, argv, s)) return kExitFailure;
  if (s.IFragFichName.empty() || s.IProtFichName.empty()) {
    std::fprintf(stderr, "Sorry: must specify input data\n");
    return kExitFailure;
  }

  StreamCloser query{std::fopen(s.IFragFichName.c_str(), "r")};
  if (query.file == nullptr) {
    std::fprintf(stderr, "Sorry: cannot open xyz file for query: %s\n",
                 s.IFragFichName.c_str());
    return kExitFailure;
  }
  StreamCloser log{
      openOutput(s.OLogFichName, true, "log file", query.file, s.IProtFichName)};
  if (log.file == nullptr) return kExitFailure;
  StreamCloser out{
      openOutput(s.OFichName, false, "output file", query.file, s.IProtFichName)};
  if (out.file == nullptr) return kExitFailure;
  if (!prmtrsSumary(log.file, s)) {
    std::fprintf(stderr, "Sorry: cannot write the run summary to %s\n",
                 s.OLogFichName.c_str());
    return kExitFailure;
  }

  if (s.gVerbose) std::fprintf(stderr, "Reading %s\n", s.IFragFichName.c_str());
  const auto q = readPoints(query.file, s.IFragFichName, s.gPDBxyz);
  if (!q) return kExitFailure;
  const auto nq = static_cast<std::int32_t>(q->data.size() / 3);
  if (s.gVerbose) std::fprintf(stderr, "  Read %d coordinates\n", nq);

  StreamCloser protein{std::fopen(s.IProtFichName.c_str(), "r")};
  if (protein.file == nullptr) {
    std::fprintf(stderr, "Sorry: cannot open protein file to scan: %s\n",
                 s.IProtFichName.c_str());
    return kExitFailure;
  }
  if (s.gVerbose) std::fprintf(stderr, "Reading %s\n", s.IProtFichName.c_str());
  const auto p = readPoints(protein.file, s.IProtFichName, s.gPDBxyz);
  if (!p) return kExitFailure;
  const auto np = static_cast<std::int32_t>(p->data.size() / 3);
  if (s.gVerbose) std::fprintf(stderr, "  Read %d coordinates\n", np);

  // Different sizes are not an error: nothing to compare, nothing printed.
  if (np != nq) {
    if (s.gVerbose) std::fprintf(stderr, "Input data of different size %d %d \n", nq, np);
    return 0;
  }
  const double score = globdet(q->data.data(), p->data.data(), np);
  std::fprintf(out.file, "%13s %13s %lf\n", s.IFragFichName.c_str(),
               s.IProtFichName.c_str(), score);
  const bool written = std::fflush(out.file) == 0 && std::ferror(out.file) == 0;
  const bool closed = out.file == stdout || std::fclose(out.file) == 0;
  out.file = nullptr;
  if (!written || !closed) {
    std::fprintf(stderr, "Sorry: cannot write the result to %s: %s\n",
                 s.OFichName.c_str(), std::strerror(errno));
    return kExitFailure;
  }
  return 0;
}
