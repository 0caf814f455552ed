// TJscore command: parse the words, open both structures, claim the
// outputs, read both traces, compute, write, and only then put the output
// files in place.
#include "command.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>  // for strerror
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "batch.h"
#include "fail.h"
#include "fold_measures.h"
#include "html_report.h"
#include "memory_stream.h"
#include "numbers.h"
#include "options.h"
#include "outputs.h"
#include "pair_score.h"
#include "pairing.h"
#include "profile.h"
#include "profile_colours.h"
#include "profile_plot.h"
#include "quiet.h"
#include "read.h"
#include "report.h"
#include "result_line.h"
#include "similarity.h"
#include "stdstreams.h"
#include "superpose.h"
#include "trajectory.h"
#include "view_script.h"
#include "worker_pool.h"
#include "write.h"

namespace tj {

namespace {

enum class OutputFormat { kLine, kTsv, kJson };

constexpr char kGroup[] = "options";
constexpr char kBatchGroup[] = "many structures in one run";
// The modes of the runs over many structures: one against many, and the
// square ones (-all, -ensemble).
constexpr unsigned kManyMode = kFirstModeFlag, kSquareMode = kFirstModeFlag << 1;
constexpr unsigned kTrajectoryMode = kFirstModeFlag << 2;  // -traj
constexpr unsigned kBatchModes = kManyMode | kSquareMode;
constexpr unsigned kRowModes = kBatchModes | kTrajectoryMode;
constexpr OptionValue kValue = OptionValue::kRequired;
constexpr OptionValue kSwitch = OptionValue::kNone;

// What the command line asks for.
struct ScoreSettings {
  std::vector<std::string> files;
  Selection selection[2];
  PairingMethod pairing = PairingMethod::kIndex;
  TmNormalisation tmNorm = TmNormalisation::kSecond;  // -tmnorm
  std::string pairsFile;                              // -pairs
  OutputFormat format = OutputFormat::kLine;
  std::string matrixFile;              // -matrix
  std::string supFile;                 // -sup
  int window = 0;                      // -profile; 0: no profile
  bool profileTable = false;           // the profile's table is written (not only drawn)
  bool profileListed = false;          // -profile: the table follows a line or TSV result
  std::string profileFile;             // -profout; empty: standard output
  std::string plotFile;                // -plot
  std::vector<std::string> viewFiles;  // -view: PyMOL and ChimeraX scripts
  std::string reportFile;              // -report: the HTML page
  BatchSettings batch;                 // -many, -all, -ensemble
  std::string batchOption;             // which of them was given
  std::string trajectoryFile;          // -traj
  std::string topologyFile;            // -top
  // The first option given that applies to a single pair only; empty when none.
  std::string singlePairOption;
  bool secondSelection = false;  // -chain2 or -model2
  bool firstModel = false;       // -model1
  bool quiet = false;            // -quiet
};

using S = ScoreSettings;
using Option = OptionEntry<S>;

// The value of -model1/-model2, a number from 1 up.
Failure modelNumber(const GivenOption& option, int& model) {
  const auto n = parseWholeNumber(option.value, 1, kMaxModel);
  if (!n) {
    return sorryf("option %s needs a model number from 1 up, not %s",
                  std::string(option.name).c_str(), option.value.c_str());
  }
  model = static_cast<int>(*n);
  return std::nullopt;
}

// -many, -all or -ensemble, each of which excludes the others.
Failure batchMode(S& s, BatchMode mode, const GivenOption& option) {
  if (s.batch.mode != BatchMode::kNone)
    return sorry("options -many, -all and -ensemble exclude each other");
  if (option.value.empty()) {
    return sorryf("option %s needs the name of a %s, not an empty name",
                  std::string(option.name).c_str(),
                  mode == BatchMode::kEnsemble ? "file" : "list file or folder");
  }
  s.batch.mode = mode;
  s.batch.list = option.value;
  s.batchOption = option.name;
  return std::nullopt;
}

// A setter storing the value in a field of the batch settings.
template <std::string BatchSettings::*field>
Failure batchFile(S& s, const GivenOption& option) {
  s.batch.*field = option.value;
  return std::nullopt;
}

// Every option of TJscore with what it sets, in the order of its usage.
constexpr Option kOptions[] = {
    {"-chain1", kValue, "<ID,...>",
     "chains of the first structure, joined in this order (its first chain)", kGroup,
     [](S& s, const GivenOption& o) { return chainList(o, s.selection[0].chains); }},
    {"-chain2", kValue, "<ID,...>",
     "chains of the second structure, joined in this order (its first chain)", kGroup,
     [](S& s, const GivenOption& o) {
       s.secondSelection = true;
       return chainList(o, s.selection[1].chains);
     }},
    {"-model1", kValue, "<N>", "model of the first structure (its first model)", kGroup,
     [](S& s, const GivenOption& o) {
       s.firstModel = true;
       return modelNumber(o, s.selection[0].model);
     }},
    {"-model2", kValue, "<N>", "model of the second structure (its first model)", kGroup,
     [](S& s, const GivenOption& o) {
       s.secondSelection = true;
       return modelNumber(o, s.selection[1].model);
     }},
    {"-hetatm", kSwitch, "",
     "also HETATM alpha carbons of amino acids (modified residues such as MSE)", kGroup,
     [](S& s, const GivenOption&) -> Failure {
       s.selection[0].hetatm = s.selection[1].hetatm = true;
       return std::nullopt;
     }},
    {"-pair", kValue, "<how>",
     "pair residues by index (position; the default), resnum (residue number), align "
     "(sequence alignment) or struct (structural alignment, the mirror image too)",
     kGroup,
     [](S& s, const GivenOption& o) -> Failure {
       const PairingMethod methods[] = {PairingMethod::kIndex, PairingMethod::kResnum,
                                        PairingMethod::kAlign, PairingMethod::kStruct};
       const auto named =
           std::find_if(std::begin(methods), std::end(methods),
                        [&](PairingMethod m) { return o.value == pairingName(m); });
       if (named == std::end(methods)) {
         return sorryf("option %s takes index, resnum, align or struct, not %s",
                       std::string(o.name).c_str(), o.value.c_str());
       }
       s.pairing = *named;
       return std::nullopt;
     }},
    {"-tmnorm", kValue, "1|2|avg",
     "normalise the TM-score by the first structure's length, the second's (the "
     "default) or their mean",
     kGroup,
     [](S& s, const GivenOption& o) -> Failure {
       for (TmNormalisation norm : {TmNormalisation::kFirst, TmNormalisation::kSecond,
                                    TmNormalisation::kAverage}) {
         if (o.value == tmNormalisationName(norm)) {
           s.tmNorm = norm;
           return std::nullopt;
         }
       }
       return sorryf("option %s takes 1, 2 or avg, not %s", std::string(o.name).c_str(),
                     o.value.c_str());
     }},
    {"-pairs", kValue, "<file>", "write the pairs of residues compared", kGroup,
     &S::pairsFile, 0, kSinglePairOnly | kNamesOutput},
    {"-outfmt", kValue, "tsv|json", "the result as a table with a header, or as JSON",
     kGroup,
     [](S& s, const GivenOption& o) -> Failure {
       if (o.value != "tsv" && o.value != "json") {
         return sorryf("option %s takes tsv or json, not %s", std::string(o.name).c_str(),
                       o.value.c_str());
       }
       s.format = o.value == "tsv" ? OutputFormat::kTsv : OutputFormat::kJson;
       return std::nullopt;
     }},
    {"-matrix", kValue, "<file>",
     "write the rotation and translation moving the second structure onto the first",
     kGroup, &S::matrixFile, 0, kSinglePairOnly | kNamesOutput},
    {"-sup", kValue, "<file>",
     "write the second structure moved onto the first (.pdb, .cif, .gz by the name)",
     kGroup, &S::supFile, 0, kSinglePairOnly | kNamesOutput},
    {"-profile", OptionValue::kOptionalNumber, "[W]",
     "scores of every window of W paired residues (9, at least 5)", kGroup,
     [](S& s, const GivenOption& o) -> Failure {
       s.window = kDefaultProfileWindow;
       if (!o.hasValue) return std::nullopt;
       // At most seven digits.
       const auto w = o.value.size() <= 7
                          ? parseWholeNumber(o.value, kMinProfileWindow, 9999999)
                          : std::nullopt;
       if (!w) {
         return sorryf("option %s needs a window of at least %d points, not %s",
                       std::string(o.name).c_str(), kMinProfileWindow, o.value.c_str());
       }
       s.window = static_cast<int>(*w);
       return std::nullopt;
     },
     0, kSinglePairOnly},
    {"-profout", kValue, "<file>", "write the profile there (after the result)", kGroup,
     &S::profileFile, 0, kSinglePairOnly | kNamesOutput},
    {"-plot", kValue, "<file.svg>",
     "draw the profile (with -traj: every frame's score, RMSD and TM-score) as an SVG "
     "plot",
     kGroup, &S::plotFile, 0, kSinglePairOnly | kNamesOutput},
    {"-view", kValue, "<script>",
     "write a PyMOL (.pml) or ChimeraX (.cxc) script showing the first structure and "
     "the -sup file, coloured by the profile",
     kGroup,
     [](S& s, const GivenOption& o) -> Failure {
       if (!viewerFor(o.value)) {
         return sorryf(
             "option %s takes a name ending in .pml (PyMOL) or .cxc (ChimeraX), "
             "not %s",
             std::string(o.name).c_str(), o.value.c_str());
       }
       s.viewFiles.push_back(o.value);
       return std::nullopt;
     },
     0, kSinglePairOnly | kNamesOutput},
    {"-report", kValue, "<file.html>",
     "write a page that shows the result, both structures superposed in 3D coloured by "
     "the profile, the profile plot and the pairs (-all, -ensemble: the heatmap)",
     kGroup,
     [](S& s, const GivenOption& o) -> Failure {
       s.reportFile = o.value;
       s.batch.reportFile = o.value;
       return std::nullopt;
     },
     0, kNamesOutput},
    {"-many", kValue, "<list|dir>",
     "compare the one structure named with every structure of a list file or folder",
     kBatchGroup,
     [](S& s, const GivenOption& o) { return batchMode(s, BatchMode::kMany, o); }, 0,
     kManyMode},
    {"-all", kValue, "<list|dir>",
     "compare every pair of the structures of a list file or folder", kBatchGroup,
     [](S& s, const GivenOption& o) { return batchMode(s, BatchMode::kAll, o); }, 0,
     kSquareMode},
    {"-ensemble", kValue, "<file>", "compare every pair of models of one file",
     kBatchGroup,
     [](S& s, const GivenOption& o) { return batchMode(s, BatchMode::kEnsemble, o); }, 0,
     kSquareMode},
    {"-traj", kValue, "<file>",
     "compare every frame of a trajectory (DCD, or the models of a structure file) with "
     "the structure named",
     kBatchGroup,
     [](S& s, const GivenOption& o) -> Failure {
       if (o.value.empty())
         return sorry(
             "option -traj needs the name of a trajectory file, not an empty name");
       s.trajectoryFile = o.value;
       return std::nullopt;
     },
     0, kTrajectoryMode},
    {"-top", kValue, "<file>",
     "the structure of a DCD file's atoms, whose alpha carbons are compared (the "
     "structure named)",
     kBatchGroup, &S::topologyFile, kTrajectoryMode},
    {"-threads", kValue, "<N>", "score the pairs on N threads (every usable core)",
     kBatchGroup,
     [](S& s, const GivenOption& o) { return threadCount(o, s.batch.threads); },
     kRowModes},
    {"-o", kValue, "<file>", "write the rows there instead of on standard output",
     kBatchGroup, batchFile<&BatchSettings::outFile>, kRowModes, kNamesOutput},
    {"-table", kValue, "<file>", "write the square table of scores", kBatchGroup,
     batchFile<&BatchSettings::tableFile>, kSquareMode, kNamesOutput},
    {"-heatmap", kValue, "<file.svg>",
     "draw the square table of scores as an SVG picture", kBatchGroup,
     batchFile<&BatchSettings::heatmapFile>, kSquareMode, kNamesOutput},
    {"-tableof", kValue, "<name>",
     "the measure of the table and the heatmap: tjscore (the default), tmscore, gdt_ts, "
     "gdt_ha, lddt, or with -pair struct the alignment's tmscore1 or tmscore2",
     kBatchGroup,
     [](S& s, const GivenOption& o) -> Failure {
       if (tableMeasureOf(o.value, s.batch.tableMeasure)) return std::nullopt;
       return sorryf(
           "option %s takes tjscore, tmscore, gdt_ts, gdt_ha, lddt, tmscore1 or "
           "tmscore2, "
           "not %s",
           std::string(o.name).c_str(), o.value.c_str());
     },
     kSquareMode},
    {"-v", kSwitch, "", "name each structure file of a folder skipped for its kind",
     kBatchGroup,
     [](S& s, const GivenOption&) -> Failure {
       s.batch.verbose = true;
       return std::nullopt;
     },
     kBatchModes},
    {"-quiet", kSwitch, "",
     "write no gap lines and no notes on standard error (errors and warnings stay)",
     kGroup, &S::quiet},
    {"-h", kSwitch, "", "this text", kGroup, Request::kHelpOnStdout},
    {"--help", kSwitch, "", "this text", kGroup, Request::kHelpOnStdout},
    {"--version", kSwitch, "", "the version", kGroup, Request::kVersion},
};

void printUsage(std::FILE* stream, const char* program) {
  std::fprintf(stream,
               "TJscore calaculate the TJscore of two aligned protein structures of "
               "same size\n");
  std::fprintf(stream, "usage: %s pdbfile1 pdbfile2\n", program);
  std::fprintf(stream,
               "       %s [options] pdbfile -many <list|dir>\n"
               "       %s [options] -all <list|dir>\n"
               "       %s [options] -ensemble <file>\n"
               "       %s [options] pdbfile -traj <file> [-top <file>]\n",
               program, program, program, program);
  const std::string lines = optionLines(kOptions, kGroup);
  const std::string batchLines = optionLines(kOptions, kBatchGroup);
  std::fprintf(stream,
               " Structures are PDB or mmCIF files, plain or gzip-compressed; - reads "
               "standard input. Options may come before or after the names.\n\n%s:\n%s"
               "\n%s:\n%s",
               kGroup, lines.c_str(), kBatchGroup, batchLines.c_str());
}

// What a batch run takes of the settings; a problem for options that apply
// to single pairs only, and for a selection the mode has no place for.
Failure batchSettings(const ScoreSettings& s, BatchSettings& batch) {
  if (!s.singlePairOption.empty()) {
    return sorryf("option %s applies to a single pair, not to -many, -all or -ensemble",
                  s.singlePairOption.c_str());
  }
  batch.selection[0] = s.selection[0];
  batch.selection[1] = s.selection[1];
  batch.pairing = s.pairing;
  if ((batch.tableMeasure == TableMeasure::kTmscore1 ||
       batch.tableMeasure == TableMeasure::kTmscore2) &&
      s.pairing != PairingMethod::kStruct) {
    return sorryf(
        "option -tableof %s is the TM-score of a structural alignment: it needs "
        "-pair struct",
        tableMeasureName(batch.tableMeasure));
  }
  batch.tmNorm = s.tmNorm;
  batch.json = s.format == OutputFormat::kJson;
  if (batch.mode == BatchMode::kMany) {
    if (s.files.empty()) return sorry("option -many needs the structure to compare with");
    if (s.files.size() > 1) {
      return sorryf(
          "option -many compares %s with the structures of its list: %s has no place "
          "there",
          s.files[0].c_str(), s.files[1].c_str());
    }
    batch.reference = s.files.front();
    if (!batch.reportFile.empty()) {
      return sorry(
          "option -report shows a single pair, or the square table of -all or "
          "-ensemble; not -many");
    }
  } else if (!s.files.empty()) {
    return sorryf("option %s compares the %s: %s has no place there",
                  s.batchOption.c_str(),
                  batch.mode == BatchMode::kEnsemble ? "models of its file"
                                                     : "structures of its list",
                  s.files[0].c_str());
  } else if (s.secondSelection) {
    return sorryf(
        "option %s takes -chain1 and -model1 for every structure, not -chain2 "
        "or -model2",
        s.batchOption.c_str());
  } else if (batch.mode == BatchMode::kEnsemble && s.firstModel) {
    return sorry("option -ensemble compares every model: -model1 has no place there");
  }
  return std::nullopt;
}

// Fills settings from the words; what they ask for, or the problem of a bad
// option. Help and the version are given wherever they stand, even after
// an option whose value is refused.
Result<Request> parseScoreWords(int argc, const char* const* argv, ScoreSettings& s,
                                std::FILE* warnings) {
  const ParsedWords words = parseWords(argc, argv, kOptions);
  if (const Request asked = firstRequest(words, kOptions); asked != Request::kRun)
    return asked;
  if (words.missingValue) return *words.missingValue;
  if (Result<Request> set = applyOptions(words, kOptions, s); !set.ok()) return set;
  // A trajectory's -plot draws its frames.
  for (const GivenOption& given : words.options) {
    const bool trajectoryPlot = !s.trajectoryFile.empty() && given.name == "-plot";
    if ((kOptions[given.row].flags & kSinglePairOnly) != 0 && !trajectoryPlot) {
      s.singlePairOption = given.name;
      break;
    }
  }
  // A profile file or a plot of a single pair asks for the profile; views
  // and reports colour by it without showing its table.
  s.profileTable = s.trajectoryFile.empty() &&
                   (s.window > 0 || !s.plotFile.empty() || !s.profileFile.empty());
  // A plot alone draws the profile: its table follows the result line only
  // where -profile asks for it, so that the line stays the one line.
  s.profileListed = s.window > 0;
  if ((s.profileTable || !s.viewFiles.empty() || !s.reportFile.empty()) &&
      s.window == 0 && s.trajectoryFile.empty())
    s.window = kDefaultProfileWindow;
  s.files = words.plain;  // a single run ignores names beyond the second
  warnIgnored(words, kOptions, words.unknown, warnings);
  return Request::kRun;
}

// The outputs' streams, claimed before anything is read.
struct ScoreOutputs {
  std::FILE* matrix = nullptr;
  std::FILE* sup = nullptr;
  std::FILE* profile = nullptr;  // the profile table; standard output when not named
  std::FILE* plot = nullptr;
  std::FILE* pairs = nullptr;
  std::vector<std::FILE*> views;  // one for each -view
  std::FILE* report = nullptr;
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
                {s.pairsFile, "pairs file", &o.pairs},
                {s.reportFile, "report file", &o.report}};
  for (const auto& c : claims) {
    if (c.name.empty()) continue;
    if (Failure problem = claimOutput(registry, c.name, c.what, out, *c.stream))
      return problem;
  }
  for (const std::string& name : s.viewFiles) {
    if (Failure problem =
            claimOutput(registry, name, "view script", out, o.views.emplace_back()))
      return problem;
  }
  return std::nullopt;
}

// A view script loads the first structure and the moved second from their
// files.
Failure viewNeeds(const ScoreSettings& s) {
  if (s.viewFiles.empty()) return std::nullopt;
  if (s.supFile.empty() || s.supFile == "-")
    return sorry(
        "option -view needs -sup with a file: the script loads the moved second "
        "structure from it");
  if (s.files[0] == "-")
    return sorry("option -view needs the first structure in a file, not standard input");
  for (const std::string& script : s.viewFiles) {
    for (const std::string& file : {s.files[0], s.supFile}) {
      if (!viewerCanName(*viewerFor(script), file))
        return sorryf(
            "option -view cannot name %s in the ChimeraX script %s: a ChimeraX "
            "command cannot hold a file name with a line break or with both quote "
            "marks; rename the file, or write a PyMOL script (.pml)",
            file.c_str(), script.c_str());
    }
  }
  return std::nullopt;
}

// The moved second structure in the format the -sup name asks for.
Failure writeSuperposed(std::FILE* stream, const std::string& name, const Trace& second,
                        const std::string& text, const std::string& secondName,
                        const Motion& motion) {
  const SupFormat want = supFormatFor(name, second.format);
  return writeMovedStructure(text, secondName, second.format, want, motion.r, motion.t,
                             name, stream);
}

// What a trajectory run takes of the settings; a problem for the options
// that have no place there.
Failure trajectorySettings(const ScoreSettings& s, TrajectorySettings& t) {
  if (s.batch.mode != BatchMode::kNone) {
    return sorryf(
        "option -traj compares the frames of one trajectory: %s has no place "
        "there",
        s.batchOption.c_str());
  }
  if (!s.singlePairOption.empty()) {
    return sorryf("option %s applies to a single pair, not to -traj",
                  s.singlePairOption.c_str());
  }
  if (!s.reportFile.empty())
    return sorry("option -report shows a single pair, -all or -ensemble, not -traj");
  if (s.pairing != PairingMethod::kIndex) {
    return sorryf(
        "option -traj pairs each frame with the reference by position: -pair %s "
        "has no place there",
        pairingName(s.pairing));
  }
  if (s.files.size() != 1) {
    return s.files.empty()
               ? sorry("option -traj needs the structure to compare the frames with")
               : sorryf("option -traj compares the frames with %s: %s has no place there",
                        s.files[0].c_str(), s.files[1].c_str());
  }
  t.reference = s.files.front();
  t.trajectory = s.trajectoryFile;
  t.topology = s.topologyFile;
  t.referenceSelection = s.selection[0];
  t.frameSelection = s.selection[1];
  t.json = s.format == OutputFormat::kJson;
  t.threads = s.batch.threads;
  t.outFile = s.batch.outFile;
  t.plotFile = s.plotFile;
  return std::nullopt;
}

}  // namespace

int runTJscore(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  const char* program = argc > 0 ? argv[0] : "TJscore";
  ScoreSettings s;
  const Result<Request> asked = parseScoreWords(argc, argv, s, err);
  if (!asked.ok()) return fail(err, *asked.problem);
  setQuiet(s.quiet);
  if (asked.value == Request::kVersion) {
    std::fprintf(out, "TJscore %s\n", TJ_VERSION);
    return flushedCleanly(out) ? kExitSuccess : kExitFailure;
  }
  if (asked.value != Request::kRun) {  // -h and --help: on standard output
    printUsage(out, program);
    return flushedCleanly(out) ? kExitSuccess : kExitFailure;
  }
  if (!s.trajectoryFile.empty()) {
    TrajectorySettings trajectory;
    if (const Failure problem = trajectorySettings(s, trajectory))
      return fail(err, *problem);
    return runTrajectory(trajectory, out, err);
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
  // Standard input is read once: a second "-" would read what the first
  // left of the stream, and compare that.
  if (s.files[0] == "-" && s.files[1] == "-")
    return fail(err, sorry("both structures name standard input, which can be read only "
                           "once: give one of them as a file"));
  if (const Failure problem = viewNeeds(s)) return fail(err, *problem);
  StructureInput inputs[2];
  for (int k = 0; k < 2; ++k) {
    if (openStructure(s.files[k], inputs[k]))
      return fail(err, Problem("cannot open " + s.files[k]));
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
  // The two structures are read at the same time, and what each says is
  // given out as one read after the other gives it: the first's warnings,
  // its failure, or the second's warnings and its failure. Standard input is
  // read alone, as the first of the two that names it takes all of it.
  const bool together = s.files[0] != "-" && s.files[1] != "-";
  inListOrder(
      2, together ? 2 : 1, err,
      [&](unsigned, std::size_t k, std::FILE* warnings) {
        traces[k].keepResidues = wantResidues;
        std::string* keep = k == 1 && !s.supFile.empty() ? &secondText : nullptr;
        problems[k] =
            readStructure(inputs[k], s.files[k],
                          ReadRequest{s.selection[k], CoordinateText::kRefused, keep},
                          traces[k], warnings);
        return !problems[k];
      },
      [&](std::size_t k) {
        if (problems[k]) fail(err, *problems[k]);
      });
  if (problems[0] || problems[1]) return kExitFailure;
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
  // The window a view or a report colours by, when none was asked for,
  // shrinks to short traces.
  if (!s.profileTable && s.window > n && n >= kMinProfileWindow) s.window = n;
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
  scorePoints(x, y, n, degenerate_set(x, n) || degenerate_set(y, n), report);
  addPairingFields(pairing, report);
  // The fold measures are shown by the table and JSON results and the
  // report only.
  if (s.format != OutputFormat::kLine || o.report != nullptr) {
    const MeasuredTrace first{traces[0].xyz.data(), report.first.length};
    const MeasuredTrace second{traces[1].xyz.data(), report.second.length};
    report.measures =
        foldMeasures(x, y, n, first, second, byIndex ? nullptr : &pairing.pairs,
                     lddtReference(second.xyz, second.length), s.tmNorm);
  }

  Motion motion;
  if (o.matrix != nullptr || o.sup != nullptr || o.report != nullptr) {
    motion = superpose(x, y, n);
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
    // Windows that are no piece of the chains break the plot's line.
    std::vector<double> drawn = profile;
    for (std::size_t i = 0; i < drawn.size(); ++i)
      if (!rows[i]) drawn[i] = std::nan("");
    const std::string svg =
        o.plot == nullptr && o.report == nullptr
            ? ""
            : profile_svg(drawn, s.window,
                          "Local handedness: " + s.files[1] + " against " + s.files[0],
                          residueLabel(traces[0].residues[pairing.pairs.front().first]),
                          residueLabel(
                              traces[0].residues[pairing.pairs[drawn.size() - 1].first]));
    if (o.plot != nullptr) {
      std::fwrite(svg.data(), 1, svg.size(), o.plot);
    }
    const std::vector<double> pairScores =
        pairProfileScores(profile, rows, s.window, pairing.pairs.size());
    if (o.report != nullptr) {
      const std::string page = comparisonPage(ComparisonView{&report,
                                                             {&traces[0], &traces[1]},
                                                             &pairing.pairs,
                                                             motion,
                                                             s.window,
                                                             pairScores,
                                                             svg});
      std::fwrite(page.data(), 1, page.size(), o.report);
    }
    if (!o.views.empty()) {
      ViewScene scene{s.files[0],     s.supFile,  s.files[1], {&traces[0], &traces[1]},
                      &pairing.pairs, pairScores, s.window};
      for (std::size_t k = 0; k < o.views.size(); ++k) {
        const std::string script = viewScript(*viewerFor(s.viewFiles[k]), scene);
        std::fwrite(script.data(), 1, script.size(), o.views[k]);
      }
    }
  }
  // A profile without a file of its own follows the result: inside the JSON
  // object, or, asked for by -profile, as a table after the TSV or the line.
  const bool profileHere = s.profileTable && o.profile == nullptr &&
                           (s.format == OutputFormat::kJson || s.profileListed);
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
      if (s.pairing == PairingMethod::kStruct) {
        std::fprintf(result, " aligned_to=%s tmscore1=%s tmscore2=%s",
                     alignedImageName(report.alignedToMirror),
                     resultLineNumber(report.alignedTm1).c_str(),
                     resultLineNumber(report.alignedTm2).c_str());
      }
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
  if (report.verdict == std::string("mirror") && !quiet()) {
    std::fprintf(
        err,
        "Note: %s is a mirror image of %s (TJscore=%lf, pvalue=%.3e): the two have "
        "opposite handedness\n",
        s.files[1].c_str(), s.files[0].c_str(), report.score, report.pvalue);
  }
  return kExitSuccess;
}

}  // namespace tj
