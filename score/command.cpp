// TJscore command: open both files, read both traces, compute, print.
#include "command.h"

#include <cerrno>
#include <cmath>
#include <cstring>  // for strerror
#include <vector>

#include "pdb.h"
#include "pvalue.h"
#include "rmsd.h"
#include "similarity.h"
#include "stdstreams.h"

namespace {

constexpr int kExitFailure = -1;

struct FileCloser {
  std::FILE* file = nullptr;
  ~FileCloser() {
    if (file != nullptr) std::fclose(file);
  }
};

// The trace of one opened file, or false after a message.
bool readTrace(std::FILE* file, const char* name, std::vector<double>& xyz,
               std::FILE* err) {
  if (const auto problem = readPDB(file, xyz, err)) {
    if (problem->line > 0) {
      std::fprintf(err, "Sorry: %s line %ld: %s\n", name, problem->line,
                   problem->what.c_str());
    } else {
      std::fprintf(err, "Sorry: cannot read %s: %s\n", name,
                   std::strerror(problem->readErrno));
    }
    return false;
  }
  if (xyz.empty()) {
    std::fprintf(err, "Sorry: no alpha carbon in %s\n", name);
    return false;
  }
  return true;
}

}  // namespace

int runTJscore(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  if (argc < 3) {
    std::fprintf(err,
                 "TJscore calaculate the TJscore of two aligned protein structures of "
                 "same size\n");
    std::fprintf(err, "usage: %s pdbfile1 pdbfile2\n", argc > 0 ? argv[0] : "TJscore");
    return kExitFailure;
  }
  FileCloser first{std::fopen(argv[1], "r")};
  if (first.file == nullptr) {
    std::fprintf(err, "cannot open %s\n", argv[1]);
    return kExitFailure;
  }
  FileCloser second{std::fopen(argv[2], "r")};
  if (second.file == nullptr) {
    std::fprintf(err, "cannot open %s\n", argv[2]);
    return kExitFailure;
  }

  std::vector<double> x;
  std::vector<double> y;
  if (!readTrace(first.file, argv[1], x, err) ||
      !readTrace(second.file, argv[2], y, err)) {
    return kExitFailure;
  }
  const auto n1 = static_cast<std::int32_t>(x.size() / 3);
  const auto n2 = static_cast<std::int32_t>(y.size() / 3);
  // Residues are paired by position, so traces of different lengths cannot
  // be compared.
  if (n1 != n2) {
    std::fprintf(err, "Sorry: incompatible file sizes (%d/%d)\n", n1, n2);
    return kExitFailure;
  }

  const double score = NTJ(x.data(), y.data(), n1);
  const double dev = rmsd(x.data(), y.data(), n1);
  const double p = Pvalue(std::fabs(score), kPvalueShape, kPvalueScale, kPvalueThreshold,
                          kPvalueBelowShare);
  std::fprintf(out, "TJscore=%lf pvalue=%lf rmsd=%lf\n", score, p, dev);
  if (!flushedCleanly(out)) {
    std::fprintf(err, "Sorry: cannot write the result: %s\n", std::strerror(errno));
    return kExitFailure;
  }
  return 0;
}
