// TJscore command: parse the words, open both structures, read both traces,
// compute, print.
#include "command.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>  // for strtol
#include <cstring>  // for strerror
#include <string>
#include <string_view>
#include <vector>

#include "input.h"
#include "pvalue.h"
#include "rmsd.h"
#include "similarity.h"
#include "stdstreams.h"

namespace {

constexpr int kExitFailure = -1;

// What the command line asks for.
struct ScoreSettings {
  std::vector<std::string> files;
  Selection selection[2];
  bool help = false;
  bool version = false;
};

void printUsage(std::FILE* err, const char* program) {
  std::fprintf(err,
               "TJscore calaculate the TJscore of two aligned protein structures of "
               "same size\n");
  std::fprintf(err, "usage: %s pdbfile1 pdbfile2\n", program);
  std::fprintf(
      err,
      "  Structures are PDB or mmCIF files, plain or gzip-compressed; - reads "
      "standard input.\n"
      "  -chain1 ID, -chain2 ID : chain of the first or second structure (default: "
      "its first chain)\n"
      "  -model1 N,  -model2 N  : model of the first or second structure (default: "
      "its first model)\n"
      "  -h, --help             : this text\n"
      "  --version              : the version\n");
}

// Fills settings from the words; false after a message on a bad option.
bool parseWords(int argc, const char* const* argv, ScoreSettings& s, std::FILE* err) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "-h" || word == "--help") {
      s.help = true;
      return true;
    }
    if (word == "--version") {
      s.version = true;
      return true;
    }
    const bool chain = word == "-chain1" || word == "-chain2";
    const bool model = word == "-model1" || word == "-model2";
    if (chain || model) {
      if (i + 1 >= argc) {
        std::fprintf(err, "Sorry: option %s needs a value\n", argv[i]);
        return false;
      }
      Selection& sel = s.selection[word.back() == '1' ? 0 : 1];
      const char* value = argv[++i];
      if (chain) {
        sel.chain = value;
      } else {
        char* end = nullptr;
        errno = 0;
        const long n = std::strtol(value, &end, 10);
        if (*value == '\0' || *end != '\0' || errno != 0 || n < 1 || n > 999999999) {
          std::fprintf(err, "Sorry: option %s needs a model number from 1 up, not %s\n",
                       argv[i - 1], value);
          return false;
        }
        sel.model = static_cast<int>(n);
      }
    } else if (word.size() > 1 && word[0] == '-') {
      std::fprintf(err, "Warning: unknown option %s ignored\n", argv[i]);
    } else {
      s.files.emplace_back(word);  // names beyond the second are ignored
    }
  }
  return true;
}

}  // namespace

int runTJscore(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  const char* program = argc > 0 ? argv[0] : "TJscore";
  ScoreSettings s;
  if (!parseWords(argc, argv, s, err)) return kExitFailure;
  if (s.help) {
    printUsage(err, program);
    return flushedCleanly(err) ? 0 : kExitFailure;
  }
  if (s.version) {
    std::fprintf(out, "TJscore %s\n", TJ_VERSION);
    return flushedCleanly(out) ? 0 : kExitFailure;
  }
  if (s.files.size() < 2) {
    printUsage(err, program);
    return kExitFailure;
  }
  InputFile inputs[2];
  for (int k = 0; k < 2; ++k) {
    if (!openInput(s.files[k], inputs[k])) {
      std::fprintf(err, "cannot open %s\n", s.files[k].c_str());
      return kExitFailure;
    }
  }
  Trace traces[2];
  for (int k = 0; k < 2; ++k) {
    traces[k].keepResidues = false;
    if (const auto message =
            readStructure(inputs[k], s.files[k], s.selection[k], traces[k], err)) {
      std::fprintf(err, "%s\n", message->c_str());
      return kExitFailure;
    }
  }
  const std::vector<double>& x = traces[0].xyz;
  const std::vector<double>& y = traces[1].xyz;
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
