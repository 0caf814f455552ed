// Option parsing by a plain left-to-right word loop: each value-taking option
// consumes exactly the next word, whatever it looks like, so a file named
// "-v" is a file and not a switch.
#include "argstr.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>  // for strtol, strtoll
#include <string_view>
#include <vector>

#include "numbers.h"
#include "options.h"

namespace tj {

namespace {

constexpr char kRule[] = "----------------------------------------------------\n";

constexpr char kGeneric[] = "Generic parameters";
constexpr char kMisc[] = "misc. parameters";
constexpr char kSearch[] = "search parameters";

constexpr OptionValue kValue = OptionValue::kRequired;
constexpr OptionValue kSwitch = OptionValue::kNone;

// Every option of TJSearch; the usage lists them in this order per group.
constexpr OptionEntry kOptions[] = {
    {"-if", kValue, "<xyzFich>",
     "input query fragment to search (xyz format - three numbers blank separated) "
     "(stdin)",
     kGeneric, ""},
    {"-ip", kValue, "<xyzFich>",
     "input protein to scan for similar fragments (xyz format - three numbers blank "
     "separated) (stdin)",
     kGeneric, ""},
    {"-pdbxyz", kSwitch, "",
     "switch for reading using the xyz 8.3 format (as in PDB files) (stdin)", kGeneric,
     ""},
    {"-h", kSwitch, "", "To get this information", kMisc, ""},
    {"--help", kSwitch, "", "this information on standard output", kMisc, ""},
    {"-o", kValue, "<file>", "write the result to this file, or - for stdout (stdout)",
     kMisc, ""},
    {"-olog", kValue, "<file>",
     "write the run summary to this file, or to stdout or stderr (stderr)", kMisc, ""},
    {"-v", kSwitch, "", "report progress on standard error", kMisc, ""},
    {"-dbg", kSwitch, "", "accepted; changes nothing", kMisc, ""},
    {"--version", kSwitch, "", "print the version", kMisc, ""},
    {"-scan", kSwitch, "", "score the query against every window of each protein",
     kSearch, ""},
    {"-top", kValue, "<N>", "report the N best windows (10)", kSearch, "-scan -merge"},
    {"-min", kValue, "<S>", "report every window scoring at least S instead", kSearch,
     "-scan -merge"},
    {"-maxe", kValue, "<E>",
     "keep only hits of E-value at most E (alone: every such hit, best first)", kSearch,
     "-scan -merge"},
    {"-abs", kSwitch, "",
     "rank by the score's magnitude, so that mirror images (near -1) count too", kSearch,
     "-scan -merge"},
    {"-rmsd", kSwitch, "", "add the RMSD of each reported window after superposition",
     kSearch, "-scan"},
    {"-ipl", kValue, "<list>", "a file of protein paths, one per line", kSearch, ""},
    {"-shard", kValue, "<K/N>", "scan only the K-th of N equal parts of the protein list",
     kSearch, "-scan -makedb"},
    {"-pchain", kValue, "<ID,...>",
     "scan only these chains of every protein structure (all chains)", kSearch, "-scan"},
    {"-qchain", kValue, "<ID>", "the chain of a query structure (its first chain)",
     kSearch, ""},
    {"-allmodels", kSwitch, "", "scan every model of a protein structure (the first)",
     kSearch, "-scan -makedb"},
    {"-breaks", kSwitch, "",
     "also score windows over chain breaks (alpha carbons over 4.2 A apart)", kSearch,
     "-scan"},
    {"-threads", kValue, "<N>", "scan the proteins on N threads (every usable core)",
     kSearch, "-scan -makedb"},
    {"-merge", kSwitch, "", "combine shard outputs (the other words) into one result",
     kSearch, ""},
    {"-makedb", kValue, "<db>",
     "read the proteins (-ip, -ipl) once and write their chains to a trace database",
     kSearch, ""},
    {"-db", kValue, "<db>", "scan this trace database instead of files (may be repeated)",
     kSearch, "-scan"},
};

// -top N (N from 1), -min S (a number), -maxe E (from 0), -threads N (from
// 1), -shard K/N (1 <= K <= N).
Failure numberOption(std::string_view option, const std::string& value,
                     SearchSettings& s) {
  const char* text = value.c_str();
  const std::string_view t = value;
  char* end = nullptr;
  errno = 0;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (option == "-top") {
    const long long n = std::strtoll(text, &end, 10);
    if (!t.empty() && digit(t[0]) && *end == '\0' && errno == 0 && n >= 1 &&
        n <= kMaxTop) {
      s.gTop = static_cast<std::size_t>(n);
      s.gTopGiven = true;
      return std::nullopt;
    }
    return sorryf("option -top needs a number of hits from 1 up, not %s", text);
  }
  if (option == "-threads") {
    const long long n = std::strtoll(text, &end, 10);
    if (!t.empty() && digit(t[0]) && *end == '\0' && errno == 0 && n >= 1 &&
        n <= kMaxThreads) {
      s.gThreads = static_cast<unsigned>(n);
      return std::nullopt;
    }
    return sorryf("option -threads needs a number of threads from 1 to %ld, not %s",
                  kMaxThreads, text);
  }
  if (option == "-maxe") {
    double v = 0.0;
    if (parseFiniteDouble(t, v) && v >= 0.0) {
      s.gUseMaxE = true;
      s.gMaxE = v;
      return std::nullopt;
    }
    return sorryf("option -maxe needs an E-value of 0 or more, not %s", text);
  }
  if (option == "-min") {
    double v = 0.0;
    if (parseFiniteDouble(t, v)) {
      s.gUseMin = true;
      s.gMin = v;
      return std::nullopt;
    }
    return sorryf("option -min needs a score, not %s", text);
  }
  // Digits, a slash, digits: nothing else (strtol alone would take blanks).
  const long k = std::strtol(text, &end, 10);
  if (!t.empty() && digit(t[0]) && *end == '/' && digit(end[1])) {
    const char* rest = end + 1;
    const long n = std::strtol(rest, &end, 10);
    if (*end == '\0' && errno == 0 && k >= 1 && n >= k && n <= kMaxShards) {
      s.gShard = static_cast<int>(k);
      s.gShards = static_cast<int>(n);
      return std::nullopt;
    }
  }
  return sorryf("option -shard needs K/N with 1 <= K <= N, not %s", text);
}

}  // namespace

bool printUsage(std::FILE* out) {
  const std::string text =
      std::string(
          "TJSearch: a program to score the similarity between two protein fragments "
          "(of identical size).\n"
          "Determinant similarity of aligned point sets; sign gives handedness.\n\n"
          " Data input is in the form of xy files (3 coordinates per line)\n"
          " The -pdbxyz option corresponds to strict PDB format, allowing coordinate "
          "numbers without blanks as separators\n\n"
          "  usage: TJSearch <args>\n") +
      "\n" + kGeneric + ":\n" + optionLines(kOptions, kGeneric) + "\n" + kMisc + ":\n" +
      optionLines(kOptions, kMisc) + "\n" + kSearch + ":\n" +
      optionLines(kOptions, kSearch) +
      " -ip may be repeated and may name a folder of structures. Inputs may also be PDB "
      "or mmCIF files (alpha carbons: of the first chain, or with -scan of every chain "
      "of a protein, each chain on its own), plain or gzip-compressed; - reads standard "
      "input.\n";
  return std::fwrite(text.data(), 1, text.size(), out) == text.size() &&
         std::fflush(out) == 0;
}

bool prmtrsSumary(std::FILE* log, const SearchSettings& settings) {
  const int written = std::fprintf(
      log, "%s%s%s%s  input fragment file   : %s\n  input protein file    : %s\n%s",
      kRule, "TJSearch: determinant similarity of a query fragment and a protein\n",
      kRule, "\nSearch parameters\n", settings.IFragFichName.c_str(),
      settings.IProtFichName.c_str(), kRule);
  bool ok = written >= 0;
  for (const std::string& db : settings.IDbFichNames) {
    ok = std::fprintf(log, "  trace database        : %s\n%s", db.c_str(), kRule) >= 0 &&
         ok;
  }
  return ok && std::fflush(log) == 0;
}

ParseOutcome parseArgstr(int argc, const char* const* argv, SearchSettings& settings,
                         std::FILE* err) {
  if (argc <= 1) return ParseOutcome::kHelp;
  ParsedWords words;
  const Failure problem = parseWords(argc, argv, kOptions, words);
  // Options act in command-line order: help, version or a bad value ends the
  // parse where it stands, before a missing value at the end is reported.
  for (const GivenOption& option : words.options) {
    const std::string_view name = option.entry->name;
    const std::string& value = option.value;
    if (name == "-h") {
      return ParseOutcome::kHelp;
    } else if (name == "--help") {
      return ParseOutcome::kHelpOnStdout;
    } else if (name == "--version") {
      return ParseOutcome::kVersion;
    } else if (name == "-if") {
      settings.IFragFichName = value;
    } else if (name == "-ip") {
      settings.IProtFichName = value;
      settings.IProtFichNames.push_back(value);
    } else if (name == "-ipl") {
      settings.IProtListFichName = value;
    } else if (name == "-o") {
      settings.OFichName = value;
    } else if (name == "-olog") {
      settings.OLogFichName = value;
    } else if (name == "-pdbxyz") {
      settings.gPDBxyz = true;
    } else if (name == "-dbg") {
      settings.gDebug = true;
    } else if (name == "-v") {
      settings.gVerbose = true;
    } else if (name == "-scan") {
      settings.gScan = true;
    } else if (name == "-rmsd") {
      settings.gRmsd = true;
    } else if (name == "-abs") {
      settings.gAbs = true;
    } else if (name == "-merge") {
      settings.gMerge = true;
    } else if (name == "-makedb") {
      settings.gMakeDb = true;
      settings.OMakeDbFichName = value;
    } else if (name == "-db") {
      settings.IDbFichNames.push_back(value);
    } else if (name == "-qchain") {
      settings.gQueryChain = value;
    } else if (name == "-allmodels") {
      settings.gAllModels = true;
    } else if (name == "-breaks") {
      settings.gBreaks = true;
    } else if (name == "-pchain") {
      if (const Failure bad = chainList(option, settings.gProteinChains)) {
        std::fprintf(err, "%s\n", bad->message.c_str());
        return ParseOutcome::kFail;
      }
    } else if (name == "-top" || name == "-min" || name == "-maxe" || name == "-shard" ||
               name == "-threads") {
      if (const Failure bad = numberOption(name, value, settings)) {
        std::fprintf(err, "%s\n", bad->message.c_str());
        return ParseOutcome::kFail;
      }
    }
  }
  if (problem) {
    std::fprintf(err, "%s\n", problem->message.c_str());
    return ParseOutcome::kFail;
  }
  // Plain words are the shard outputs of -merge, and ignored otherwise.
  std::vector<std::string> ignored = words.unknown;
  if (settings.gMerge) {
    settings.IMergeFichNames = words.plain;
  } else {
    ignored.insert(ignored.end(), words.plain.begin(), words.plain.end());
  }
  warnIgnored(words, ignored, err);
  return ParseOutcome::kRun;
}

}  // namespace tj
