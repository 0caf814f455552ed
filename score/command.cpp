// TJscore command: parse the words, open both structures, claim the
// outputs, read both traces, compute, write, and only then put the output
// files in place.
#include "command.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>  // for strtol
#include <cstring>  // for strerror
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "batch.h"
#include "memory_stream.h"
#include "options.h"
#include "outputs.h"
#include "pair_score.h"
#include "pairing.h"
#include "profile.h"
#include "profile_plot.h"
#include "read.h"
#include "report.h"
#include "result_line.h"
#include "similarity.h"
#include "stdstreams.h"
#include "superpose.h"
#include "write.h"

namespace tj {

namespace {

enum class OutputFormat { kLine, kTsv, kJson };

constexpr char kGroup[] = "options";
constexpr char kBatchGroup[] = "many structures in one run";
constexpr char kBatchModes[] = "-many -all -ensemble";
constexpr char kSquareModes[] = "-all -ensemble";
constexpr OptionValue kValue = OptionValue::kRequired;
constexpr OptionValue kSwitch = OptionValue::kNone;

// Every option of TJscore, in the order of its usage.
constexpr OptionEntry kOptions[] = {
    {"-chain1", kValue, "<ID,...>",
     "chains of the first structure, joined in this order (its first chain)", kGroup, ""},
    {"-chain2", kValue, "<ID,...>",
     "chains of the second structure, joined in this order (its first chain)", kGroup,
     ""},
    {"-model1", kValue, "<N>", "model of the first structure (its first model)", kGroup,
     ""},
    {"-model2", kValue, "<N>", "model of the second structure (its first model)", kGroup,
     ""},
    {"-hetatm", kSwitch, "",
     "also HETATM alpha carbons of amino acids (modified residues such as MSE)", kGroup,
     ""},
    {"-pair", kValue, "<how>",
     "pair residues by index (position; the default), resnum (residue number) or align "
     "(sequence alignment)",
     kGroup, ""},
    {"-pairs", kValue, "<file>", "write the pairs of residues compared", kGroup, ""},
    {"-outfmt", kValue, "tsv|json", "the result as a table with a header, or as JSON",
     kGroup, ""},
    {"-matrix", kValue, "<file>",
     "write the rotation and translation moving the second structure onto the first",
     kGroup, ""},
    {"-sup", kValue, "<file>",
     "write the second structure moved onto the first (.pdb, .cif, .gz by the name)",
     kGroup, ""},
    {"-profile", OptionValue::kOptionalNumber, "[W]",
     "scores of every window of W paired residues (9, at least 5)", kGroup, ""},
    {"-profout", kValue, "<file>", "write the profile there (after the result)", kGroup,
     ""},
    {"-plot", kValue, "<file.svg>", "draw the profile as an SVG plot", kGroup, ""},
    {"-many", kValue, "<list|dir>",
     "compare the one structure named with every structure of a list file or folder",
     kBatchGroup, ""},
    {"-all", kValue, "<list|dir>",
     "compare every pair of the structures of a list file or folder", kBatchGroup, ""},
    {"-ensemble", kValue, "<file>", "compare every pair of models of one file",
     kBatchGroup, ""},
    {"-threads", kValue, "<N>", "score the pairs on N threads (every usable core)",
     kBatchGroup, kBatchModes},
    {"-o", kValue, "<file>", "write the rows there instead of on standard output",
     kBatchGroup, kBatchModes},
    {"-table", kValue, "<file>", "write the square table of scores", kBatchGroup,
     kSquareModes},
    {"-heatmap", kValue, "<file.svg>",
     "draw the square table of scores as an SVG picture", kBatchGroup, kSquareModes},
    {"-h", kSwitch, "", "this text", kGroup, ""},
    {"--help", kSwitch, "", "this text", kGroup, ""},
    {"--version", kSwitch, "", "the version", kGroup, ""},
};

// What the command line asks for.
struct ScoreSettings {
  std::vector<std::string> files;
  Selection selection[2];
  PairingMethod pairing = PairingMethod::kIndex;
  std::string pairsFile;  // -pairs
  OutputFormat format = OutputFormat::kLine;
  std::string matrixFile;   // -matrix
  std::string supFile;      // -sup
  int window = 0;           // -profile; 0: no profile
  std::string profileFile;  // -profout; empty: standard output
  std::string plotFile;     // -plot
  bool help = false;
  bool version = false;
  BatchSettings batch;  // -many, -all, -ensemble
  // Options given that a batch run refuses or takes otherwise.
  std::vector<std::string> singleOnly;
  bool secondSelection = false;  // -chain2 or -model2
  bool firstModel = false;       // -model1
};

void printUsage(std::FILE* stream, const char* program) {
  std::fprintf(stream,
               "TJscore calaculate the TJscore of two aligned protein structures of "
               "same size\n");
  std::fprintf(stream, "usage: %s pdbfile1 pdbfile2\n", program);
  std::fprintf(stream,
               "       %s [options] pdbfile -many <list|dir>\n"
               "       %s [options] -all <list|dir>\n"
               "       %s [options] -ensemble <file>\n",
               program, program, program);
  const std::string lines = optionLines(kOptions, kGroup);
  const std::string batchLines = optionLines(kOptions, kBatchGroup);
  std::fprintf(stream,
               " Structures are PDB or mmCIF files, plain or gzip-compressed; - reads "
               "standard input. Options may come before or after the names.\n\n%s:\n%s"
               "\n%s:\n%s",
               kGroup, lines.c_str(), kBatchGroup, batchLines.c_str());
}

// The value of -model1/-model2, a number from 1 up.
Failure modelNumber(const GivenOption& option, int& model) {
  const char* value = option.value.c_str();
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(value, &end, 10);
  if (*value == '\0' || *end != '\0' || errno != 0 || n < 1 || n > kMaxModel) {
    return sorryf("option %s needs a model number from 1 up, not %s",
                  std::string(option.entry->name).c_str(), value);
  }
  model = static_cast<int>(n);
  return std::nullopt;
}

// The value of -threads, a number from 1 to kMaxBatchThreads.
Failure threadCount(const std::string& value, unsigned& threads) {
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(value.c_str(), &end, 10);
  if (value.empty() || value[0] < '0' || value[0] > '9' || *end != '\0' || errno != 0 ||
      n < 1 || n > kMaxBatchThreads) {
    return sorryf("option -threads needs a number of threads from 1 to %ld, not %s",
                  kMaxBatchThreads, value.c_str());
  }
  threads = static_cast<unsigned>(n);
  return std::nullopt;
}

// What a batch run takes of the settings; a problem for options that apply
// to single pairs only, and for a selection the mode has no place for.
Failure batchSettings(const ScoreSettings& s, BatchSettings& batch) {
  if (!s.singleOnly.empty()) {
    return sorryf("option %s applies to a single pair, not to -many, -all or -ensemble",
                  s.singleOnly.front().c_str());
  }
  batch.selection[0] = s.selection[0];
  batch.selection[1] = s.selection[1];
  batch.pairing = s.pairing;
  batch.json = s.format == OutputFormat::kJson;
  if (batch.mode == BatchMode::kMany) {
    if (s.files.empty()) return sorry("option -many needs the structure to compare with");
    batch.reference = s.files.front();
  } else if (s.secondSelection) {
    return sorryf(
        "option %s takes -chain1 and -model1 for every structure, not -chain2 "
        "or -model2",
        batch.mode == BatchMode::kAll ? "-all" : "-ensemble");
  } else if (batch.mode == BatchMode::kEnsemble && s.firstModel) {
    return sorry("option -ensemble compares every model: -model1 has no place there");
  }
  return std::nullopt;
}

// Fills settings from the words; a problem for a bad option.
Failure parseScoreWords(int argc, const char* const* argv, ScoreSettings& s,
                        std::FILE* err) {
  ParsedWords words;
  const Failure problem = parseWords(argc, argv, kOptions, words);
  for (const GivenOption& option : words.options) {
    const std::string_view name = option.entry->name;
    if (name == "-h" || name == "--help") {
      s.help = true;
      return std::nullopt;
    }
    if (name == "--version") {
      s.version = true;
      return std::nullopt;
    }
  }
  if (problem) return problem;
  for (const GivenOption& option : words.options) {
    const std::string_view name = option.entry->name;
    const std::string& value = option.value;
    if (name == "-chain1" || name == "-chain2") {
      if (const Failure bad =
              chainList(option, s.selection[name.back() == '1' ? 0 : 1].chains))
        return bad;
    } else if (name == "-hetatm") {
      s.selection[0].hetatm = s.selection[1].hetatm = true;
    } else if (name == "-pair") {
      const PairingMethod methods[] = {PairingMethod::kIndex, PairingMethod::kResnum,
                                       PairingMethod::kAlign};
      const auto named =
          std::find_if(std::begin(methods), std::end(methods),
                       [&](PairingMethod m) { return value == pairingName(m); });
      if (named == std::end(methods))
        return sorryf("option -pair takes index, resnum or align, not %s", value.c_str());
      s.pairing = *named;
    } else if (name == "-pairs") {
      s.pairsFile = value;
    } else if (name == "-model1" || name == "-model2") {
      if (const Failure bad =
              modelNumber(option, s.selection[name.back() == '1' ? 0 : 1].model))
        return bad;
    } else if (name == "-outfmt") {
      if (value != "tsv" && value != "json")
        return sorryf("option -outfmt takes tsv or json, not %s", value.c_str());
      s.format = value == "tsv" ? OutputFormat::kTsv : OutputFormat::kJson;
    } else if (name == "-matrix") {
      s.matrixFile = value;
    } else if (name == "-sup") {
      s.supFile = value;
    } else if (name == "-profout") {
      s.profileFile = value;
    } else if (name == "-plot") {
      s.plotFile = value;
    } else if (name == "-many" || name == "-all" || name == "-ensemble") {
      if (s.batch.mode != BatchMode::kNone)
        return sorry("options -many, -all and -ensemble exclude each other");
      s.batch.mode = name == "-many"  ? BatchMode::kMany
                     : name == "-all" ? BatchMode::kAll
                                      : BatchMode::kEnsemble;
      s.batch.list = value;
    } else if (name == "-threads") {
      if (const Failure bad = threadCount(value, s.batch.threads)) return bad;
    } else if (name == "-o") {
      s.batch.outFile = value;
    } else if (name == "-table") {
      s.batch.tableFile = value;
    } else if (name == "-heatmap") {
      s.batch.heatmapFile = value;
    } else if (name == "-profile") {
      s.window = kDefaultProfileWindow;
      if (option.hasValue) {
        const long w = std::strtol(value.c_str(), nullptr, 10);
        if (value.size() > 7 || w < kMinProfileWindow) {
          return sorryf("option -profile needs a window of at least %d points, not %s",
                        kMinProfileWindow, value.c_str());
        }
        s.window = static_cast<int>(w);
      }
    }
  }
  for (const GivenOption& option : words.options) {
    const std::string_view name = option.entry->name;
    if (name == "-matrix" || name == "-sup" || name == "-profile" || name == "-profout" ||
        name == "-plot" || name == "-pairs") {
      s.singleOnly.emplace_back(name);
    }
    s.secondSelection = s.secondSelection || name == "-chain2" || name == "-model2";
    s.firstModel = s.firstModel || name == "-model1";
  }
  // A profile file or a plot asks for the profile.
  if ((!s.plotFile.empty() || !s.profileFile.empty()) && s.window == 0)
    s.window = kDefaultProfileWindow;
  s.files = words.plain;  // names beyond the second are ignored
  warnIgnored(words, words.unknown, err);
  return std::nullopt;
}

int fail(std::FILE* err, const Problem& problem) {
  std::fprintf(err, "%s\n", problem.message.c_str());
  return kExitFailure;
}

// The outputs' streams, claimed before anything is read.
struct ScoreOutputs {
  std::FILE* matrix = nullptr;
  std::FILE* sup = nullptr;
  std::FILE* profile = nullptr;  // the profile table; standard output when not named
  std::FILE* plot = nullptr;
  std::FILE* pairs = nullptr;
};

Failure claimScoreOutputs(OutputRegistry& registry, const ScoreSettings& s,
                          std::FILE* out, ScoreOutputs& o) {
  const struct {
    const std::string& name;
    const char* what;
    std::FILE** stream;
  } claims[] = {{s.matrixFile, "matrix file", &o.matrix},
                {s.supFile, "superposed file", &o.sup},
                {s.profileFile, "profile file", &o.profile},
                {s.plotFile, "plot file", &o.plot},
                {s.pairsFile, "pairs file", &o.pairs}};
  for (const auto& c : claims) {
    if (c.name.empty()) continue;
    if (Failure problem = claimOutput(registry, c.name, c.what, out, *c.stream))
      return problem;
  }
  return std::nullopt;
}

// The moved second structure in the format the -sup name asks for.
Failure writeSuperposed(std::FILE* stream, const std::string& name, const Trace& second,
                        const std::string& text, const std::string& secondName,
                        const Motion& motion) {
  const SupFormat want = supFormatFor(name, second.format);
  if (const auto problem = writeMovedStructure(text, secondName, second.format, want,
                                               motion.r, motion.t, stream)) {
    return sorryf("cannot write superposed file %s: %s", name.c_str(), problem->c_str());
  }
  return std::nullopt;
}

}  // namespace

int runTJscore(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  const char* program = argc > 0 ? argv[0] : "TJscore";
  ScoreSettings s;
  if (const Failure problem = parseScoreWords(argc, argv, s, err))
    return fail(err, *problem);
  if (s.help) {
    printUsage(out, program);
    return flushedCleanly(out) ? kExitSuccess : kExitFailure;
  }
  if (s.version) {
    std::fprintf(out, "TJscore %s\n", TJ_VERSION);
    return flushedCleanly(out) ? kExitSuccess : kExitFailure;
  }
  if (s.batch.mode != BatchMode::kNone) {
    BatchSettings batch = s.batch;
    if (const Failure problem = batchSettings(s, batch)) return fail(err, *problem);
    return runBatch(batch, out, err);
  }
  if (s.files.size() < 2) {
    printUsage(err, program);
    return kExitFailure;
  }
  StructureInput inputs[2];
  for (int k = 0; k < 2; ++k) {
    if (openStructure(s.files[k], inputs[k])) {
      std::fprintf(err, "cannot open %s\n", s.files[k].c_str());
      return kExitFailure;
    }
  }
  // Outputs are checked and created (as temporary files) before anything is
  // read, and put in place only when everything has been written.
  OutputRegistry registry;
  addInput(registry, inputs[0].fd);
  addInput(registry, inputs[1].fd);
  // The result too is held, and written once every file is in place.
  std::FILE* const result = holdStandardOutput(registry, out);
  ScoreOutputs o;
  if (const Failure problem = claimScoreOutputs(registry, s, result, o))
    return fail(err, *problem);

  // Residue names and chains are kept for the outputs that show residues;
  // pairing goes by the residue keys every trace has.
  const bool wantResidues = s.window > 0 || !s.pairsFile.empty();
  Trace traces[2];
  std::string secondText;  // the second structure whole, for -sup
  Failure problems[2];
  const auto readOne = [&](int k, std::FILE* warnings) {
    traces[k].keepResidues = wantResidues;
    std::string* keep = k == 1 && !s.supFile.empty() ? &secondText : nullptr;
    problems[k] = readStructure(
        inputs[k], s.files[k],
        ReadRequest{s.selection[k], CoordinateText::kRefused, keep}, traces[k], warnings);
  };
  // The two structures are read at the same time, each one's warnings held
  // and then given out as one read after the other gives them: the first's,
  // its failure, or the second's and its failure. Standard input is read
  // alone, as the first of the two that names it takes all of it.
  MemoryStream held[2];
  if (s.files[0] != "-" && s.files[1] != "-" && held[0].stream != nullptr &&
      held[1].stream != nullptr) {
    std::thread second(readOne, 1, held[1].stream);
    readOne(0, held[0].stream);
    second.join();
    for (int k = 0; k < 2; ++k) {
      held[k].giveTo(err);
      if (problems[k]) return fail(err, *problems[k]);
    }
  } else {
    for (int k = 0; k < 2; ++k) {
      readOne(k, err);
      if (problems[k]) return fail(err, *problems[k]);
    }
  }
  Pairing pairing;
  const bool byIndex = s.pairing == PairingMethod::kIndex;
  if (const Failure problem =
          pairTraces(s.pairing, traces[0], traces[1], s.files[0], s.files[1], pairing)) {
    fail(err, *problem);
    // Traces of different lengths cannot be paired by position; the names
    // may tell how they can.
    const std::string hint = byIndex ? indexPairingAdvice(nullptr, traces[0], traces[1],
                                                          s.files[0], s.files[1])
                                     : "";
    if (!hint.empty()) std::fprintf(err, "%s\n", hint.c_str());
    return kExitFailure;
  }
  if (byIndex) {
    const std::string warning =
        indexPairingAdvice(&pairing, traces[0], traces[1], s.files[0], s.files[1]);
    if (!warning.empty()) std::fprintf(err, "%s\n", warning.c_str());
  }
  const auto n = static_cast<std::int32_t>(pairing.pairs.size());
  // The paired points side by side; pairs by position are the traces as read.
  std::vector<double> paired[2];
  if (!byIndex) {
    for (int k = 0; k < 2; ++k) paired[k] = pairedPoints(traces[k], pairing.pairs, k);
  }
  const double* x = byIndex ? traces[0].xyz.data() : paired[0].data();
  const double* y = byIndex ? traces[1].xyz.data() : paired[1].data();
  if (s.window > n) {
    return fail(err,
                sorryf("the traces have %d %spoints, fewer than the profile window %d", n,
                       byIndex ? "" : "paired ", s.window));
  }

  ScoreReport report;
  report.first = {s.files[0], traceChains(traces[0]), coordinateSet(traces[0]).n};
  report.second = {s.files[1], traceChains(traces[1]), coordinateSet(traces[1]).n};
  report.pairing = s.pairing;
  report.points = n;
  if (s.pairing == PairingMethod::kAlign) report.identity = pairing.identity();
  scorePoints(x, y, n, degenerate_set(x, n) || degenerate_set(y, n), report);

  if (o.matrix != nullptr || o.sup != nullptr) {
    const Motion motion = superpose(x, y, n);
    if (o.matrix != nullptr) writeMatrix(o.matrix, motion, report);
    if (o.sup != nullptr) {
      if (const Failure problem = writeSuperposed(o.sup, s.supFile, traces[1], secondText,
                                                  s.files[1], motion))
        return fail(err, *problem);
    }
  }
  if (o.pairs != nullptr) writePairsTsv(o.pairs, traces[0], traces[1], pairing);
  std::vector<double> profile;
  std::vector<bool> rows;
  ProfileTable table;
  if (s.window > 0) {
    profile = window_scores(x, y, n, s.window);
    rows = chainWindows(pairing.pairs, s.window);
    table =
        ProfileTable{&profile, s.window, &traces[0], &traces[1], &pairing.pairs, &rows};
    if (o.profile != nullptr) writeProfileTsv(o.profile, table);
    if (o.plot != nullptr) {
      // Windows that are no piece of the chains break the line.
      std::vector<double> drawn = profile;
      for (std::size_t i = 0; i < drawn.size(); ++i)
        if (!rows[i]) drawn[i] = std::nan("");
      const std::string svg = profile_svg(
          drawn, s.window, "Local handedness: " + s.files[1] + " against " + s.files[0],
          residueLabel(traces[0].residues[pairing.pairs.front().first]),
          residueLabel(traces[0].residues[pairing.pairs[drawn.size() - 1].first]));
      std::fwrite(svg.data(), 1, svg.size(), o.plot);
    }
  }
  // A profile without a file of its own follows the result: inside the JSON
  // object, or as a table after the TSV or the line.
  const bool profileHere = s.window > 0 && o.profile == nullptr;
  switch (s.format) {
    case OutputFormat::kLine:
      std::fprintf(result, "TJscore=%s pvalue=%s rmsd=%s",
                   resultLineNumber(report.score).c_str(),
                   resultLineNumber(report.tablePvalue).c_str(),
                   resultLineNumber(report.rmsd).c_str());
      // Pairs other than by position say how many there are.
      if (!byIndex) std::fprintf(result, " pairs=%d", n);
      if (s.pairing == PairingMethod::kAlign)
        std::fprintf(result, " identity=%s", resultLineNumber(report.identity).c_str());
      std::fputc('\n', result);
      break;
    case OutputFormat::kTsv:
      writeReportTsv(result, report);
      break;
    case OutputFormat::kJson:
      writeReportJson(result, report, profileHere ? &table : nullptr);
      break;
  }
  if (profileHere && s.format != OutputFormat::kJson) writeProfileTsv(result, table);
  if (const Failure problem = commitOutputs(registry)) return fail(err, *problem);
  if (report.verdict == std::string("mirror")) {
    std::fprintf(
        err,
        "Note: %s is a mirror image of %s (TJscore=%lf, pvalue=%.3e): the two have "
        "opposite handedness\n",
        s.files[1].c_str(), s.files[0].c_str(), report.score, report.pvalue);
  }
  return kExitSuccess;
}

}  // namespace tj
