// TJscore command: parse the words, open both structures, read both traces,
// compute, print.
#include "command.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>  // for strtol
#include <cstring>  // for strerror, strspn
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input.h"
#include "output.h"
#include "profile.h"
#include "profile_plot.h"
#include "pvalue.h"
#include "report.h"
#include "rmsd.h"
#include "similarity.h"
#include "stdstreams.h"
#include "superpose.h"
#include "write.h"

namespace tj {

namespace {

constexpr int kExitFailure = -1;

enum class OutputFormat { kLine, kTsv, kJson };

// What the command line asks for.
struct ScoreSettings {
  std::vector<std::string> files;
  Selection selection[2];
  OutputFormat format = OutputFormat::kLine;
  std::string matrixFile;   // -matrix
  std::string supFile;      // -sup
  int window = 0;           // -profile; 0: no profile
  std::string profileFile;  // -profout; empty: standard output
  std::string plotFile;     // -plot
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
      "  -outfmt tsv|json       : the result as a table with a header, or as JSON\n"
      "  -matrix FILE           : write the rotation and translation moving the second "
      "structure onto the first\n"
      "  -sup FILE              : write the second structure moved onto the first\n"
      "  -profile [W]           : scores of every window of W aligned residues (default "
      "9, at least 5)\n"
      "  -profout FILE          : write the profile there (default: after the result)\n"
      "  -plot FILE.svg         : draw the profile as an SVG plot\n"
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
    std::string* file = word == "-matrix"    ? &s.matrixFile
                        : word == "-sup"     ? &s.supFile
                        : word == "-profout" ? &s.profileFile
                        : word == "-plot"    ? &s.plotFile
                                             : nullptr;
    if (word == "-profile") {
      // The window is optional: a following word of digits only is it.
      s.window = kDefaultProfileWindow;
      if (i + 1 < argc &&
          std::strspn(argv[i + 1], "0123456789") == std::strlen(argv[i + 1]) &&
          argv[i + 1][0] != '\0') {
        const long w = std::strtol(argv[++i], nullptr, 10);
        if (w < kMinProfileWindow || w > 1000000) {
          std::fprintf(
              err,
              "Sorry: option -profile needs a window of at least %d points, not %s\n",
              kMinProfileWindow, argv[i]);
          return false;
        }
        s.window = static_cast<int>(w);
      }
      continue;
    }
    if (chain || model || file != nullptr || word == "-outfmt") {
      if (i + 1 >= argc) {
        std::fprintf(err, "Sorry: option %s needs a value\n", argv[i]);
        return false;
      }
      const char* value = argv[++i];
      if (file != nullptr) {
        *file = value;
        continue;
      }
      if (word == "-outfmt") {
        const std::string_view f = value;
        if (f != "tsv" && f != "json") {
          std::fprintf(err, "Sorry: option -outfmt takes tsv or json, not %s\n", value);
          return false;
        }
        s.format = f == "tsv" ? OutputFormat::kTsv : OutputFormat::kJson;
        continue;
      }
      Selection& sel = s.selection[word.back() == '1' ? 0 : 1];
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

// Writes one output file through write (which fills the open stream);
// false after a message when it cannot be created or written in full.
template <typename Write>
bool writeFile(const std::string& name, const char* what, const std::vector<int>& inputs,
               std::FILE* err, Write write) {
  OutputStream stream;
  if (!createOutput(name, what, inputs, {}, err, stream)) return false;
  if (const std::optional<std::string> problem = write(stream.file)) {
    std::fprintf(err, "Sorry: cannot write %s %s: %s\n", what, name.c_str(),
                 problem->c_str());
    return false;
  }
  if (!finishOutput(stream)) {
    std::fprintf(err, "Sorry: cannot write %s %s: %s\n", what, name.c_str(),
                 std::strerror(errno));
    return false;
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
  if (!s.plotFile.empty() && s.window == 0) s.window = kDefaultProfileWindow;
  InputFile inputs[2];
  for (int k = 0; k < 2; ++k) {
    if (!openInput(s.files[k], inputs[k])) {
      std::fprintf(err, "cannot open %s\n", s.files[k].c_str());
      return kExitFailure;
    }
  }
  // Outputs are refused before anything is read if they would overwrite an
  // input, and written only once everything is computed.
  const std::vector<int> inputFds = {inputs[0].fd, inputs[1].fd};
  for (const std::string* name :
       {&s.matrixFile, &s.supFile, &s.profileFile, &s.plotFile}) {
    if (!name->empty() &&
        (namesSameFile(*name, inputFds[0]) || namesSameFile(*name, inputFds[1]))) {
      std::fprintf(err, "Sorry: output file %s is an input file\n", name->c_str());
      return kExitFailure;
    }
  }
  const bool wantResidues =
      s.format != OutputFormat::kLine || s.window > 0 || !s.matrixFile.empty();
  Trace traces[2];
  std::string secondText;  // the second structure whole, for -sup
  for (int k = 0; k < 2; ++k) {
    traces[k].keepResidues = wantResidues;
    std::string* keep = k == 1 && !s.supFile.empty() ? &secondText : nullptr;
    if (const auto message =
            readStructure(inputs[k], s.files[k], s.selection[k], traces[k], err, keep)) {
      std::fprintf(err, "%s\n", message->c_str());
      return kExitFailure;
    }
  }
  const CoordinateSet first = coordinateSet(traces[0]);
  const CoordinateSet second = coordinateSet(traces[1]);
  const double* x = first.xyz;
  const double* y = second.xyz;
  const std::int32_t n1 = first.n;
  const std::int32_t n2 = second.n;
  // Residues are paired by position, so traces of different lengths cannot
  // be compared.
  if (n1 != n2) {
    std::fprintf(err, "Sorry: incompatible file sizes (%d/%d)\n", n1, n2);
    return kExitFailure;
  }
  if (s.window > n1) {
    std::fprintf(err,
                 "Sorry: the traces have %d points, fewer than the profile window %d\n",
                 n1, s.window);
    return kExitFailure;
  }

  ScoreReport report;
  report.first = {s.files[0], traceChains(traces[0])};
  report.second = {s.files[1], traceChains(traces[1])};
  report.points = n1;
  report.score = NTJ(x, y, n1);
  report.rmsd = rmsd(x, y, n1);
  report.pvalue = Pvalue(std::fabs(report.score), kPvalueShape, kPvalueScale,
                         kPvalueThreshold, kPvalueBelowShare);
  report.verdict = handedness_verdict(report.score, report.pvalue);

  if (!s.matrixFile.empty() || !s.supFile.empty()) {
    const Motion motion = superpose(x, y, n1);
    if (!s.matrixFile.empty() &&
        !writeFile(s.matrixFile, "matrix file", inputFds, err, [&](std::FILE* f) {
          writeMatrix(f, motion, report);
          return std::optional<std::string>();
        })) {
      return kExitFailure;
    }
    if (!s.supFile.empty() &&
        !writeFile(s.supFile, "superposed file", inputFds, err, [&](std::FILE* f) {
          return traces[1].format == StructureFormat::kMmcif
                     ? writeMovedMmcif(secondText, s.files[1], motion.r, motion.t, f)
                     : writeMovedPdb(secondText, motion.r, motion.t, f);
        })) {
      return kExitFailure;
    }
  }
  std::vector<double> profile;
  if (s.window > 0) {
    profile = window_scores(x, y, n1, s.window);
    if (!s.profileFile.empty() &&
        !writeFile(s.profileFile, "profile file", inputFds, err, [&](std::FILE* f) {
          writeProfileTsv(f, profile, s.window, traces[0], traces[1]);
          return std::optional<std::string>();
        })) {
      return kExitFailure;
    }
    if (!s.plotFile.empty() &&
        !writeFile(s.plotFile, "plot file", inputFds, err, [&](std::FILE* f) {
          const std::string svg = profile_svg(
              profile, s.window,
              "Local handedness: " + s.files[1] + " against " + s.files[0],
              residueLabel(traces[0].residues.front()),
              residueLabel(traces[0].residues[traces[0].residues.size() - s.window]));
          std::fwrite(svg.data(), 1, svg.size(), f);
          return std::optional<std::string>();
        })) {
      return kExitFailure;
    }
  }

  switch (s.format) {
    case OutputFormat::kLine:
      std::fprintf(out, "TJscore=%lf pvalue=%lf rmsd=%lf\n", report.score, report.pvalue,
                   report.rmsd);
      break;
    case OutputFormat::kTsv:
      writeReportTsv(out, report);
      break;
    case OutputFormat::kJson:
      writeReportJson(out, report);
      break;
  }
  if (s.window > 0 && s.profileFile.empty()) {
    writeProfileTsv(out, profile, s.window, traces[0], traces[1]);
  }
  if (!flushedCleanly(out)) {
    std::fprintf(err, "Sorry: cannot write the result: %s\n", std::strerror(errno));
    return kExitFailure;
  }
  if (report.verdict == std::string("mirror")) {
    std::fprintf(
        err,
        "Note: %s is a mirror image of %s (TJscore=%lf, pvalue=%lf): the two have "
        "opposite handedness\n",
        s.files[1].c_str(), s.files[0].c_str(), report.score, report.pvalue);
  }
  return 0;
}

}  // namespace tj
