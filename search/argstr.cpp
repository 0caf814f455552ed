// Option parsing by a plain left-to-right word loop: each value-taking option
// consumes exactly the next word, whatever it looks like, so a file named
// "-v" is a file and not a switch.
#include "argstr.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "numbers.h"

namespace tj {

namespace {

// Turns the command line of the fragment tool into a SearchSettings record. One table, kOptions,
// drives it: parseWords splits the words by it, applyOptions stores values through its member
// pointers and lambdas, and printUsage lists its entries by group, so parser and help text cannot
// drift apart. parseArgstr runs the steps in a fixed order, values first, then the checks that
// need the whole command line, then the warnings. A problem travels back as a return value, and
// only warnings are printed here.
constexpr char kRule[] = "----------------------------------------------------\n";

// These three constants tag the table entries and are also what printUsage passes to optionLines.
// An entry tagged with a new group would need its own section there.
constexpr char kGeneric[] = "Generic parameters";
constexpr char kMisc[] = "misc. parameters";
constexpr char kSearch[] = "search parameters";

// "option NAME needs WHAT, not VALUE".
Problem valueProblem(const GivenOption& option, const char* what) {
  // The temporary string supplies a terminated copy of the name for %s and lives until the call
  // returns, so its pointer stays valid while the message is formatted.
  return sorryf("option %s needs %s, not %s", std::string(option.name).c_str(), what,
                option.value.c_str());
}

constexpr OptionValue kValue = OptionValue::kRequired;
constexpr OptionValue kSwitch = OptionValue::kNone;

using S = SearchSettings;
using Option = OptionEntry<S>;

// The modes other options act in.
constexpr unsigned kScan = kFirstModeFlag, kMerge = kFirstModeFlag << 1,
                   kMakeDb = kFirstModeFlag << 2;

// Every option of TJSearch with what it sets; the usage lists them in this
// order per group. -dbg is accepted and sets nothing.
constexpr Option kOptions[] = {
    {"-if", kValue, "<xyzFich>",
     "input query fragment to search (xyz format - three numbers blank separated) "
     "(stdin)",
     kGeneric, &S::IFragFichName},
    {"-ip", kValue, "<xyzFich>",
     "input protein to scan for similar fragments (xyz format - three numbers blank "
     "separated) (stdin)",
     kGeneric,
     [](S& s, const GivenOption& o) -> Failure {
       // A repeated -ip overwrites this field, so it holds the last one given, which is the one
       // the run summary prints; the vector below keeps them all in order.
       s.IProtFichName = o.value;
       s.IProtFichNames.push_back(o.value);
       // An empty Failure means the value was accepted.
       return std::nullopt;
     }},
    {"-pdbxyz", kSwitch, "",
     "switch for reading using the xyz 8.3 format (as in PDB files) (stdin)", kGeneric,
     &S::gPDBxyz},
    {"-h", kSwitch, "", "To get this information", kMisc, Request::kHelp},
    {"--help", kSwitch, "", "this information on standard output", kMisc,
     Request::kHelpOnStdout},
    {"-o", kValue, "<file>", "write the result to this file, or - for stdout (stdout)",
     kMisc, &S::OFichName, 0, kNamesOutput},
    {"-olog", kValue, "<file>",
     "write the run summary to this file, or to stdout or stderr (stderr)", kMisc,
     &S::OLogFichName, 0, kNamesOutput},
    {"-v", kSwitch, "", "report progress on standard error", kMisc, &S::gVerbose},
    {"-quiet", kSwitch, "",
     "write no gap lines and no notes on standard error (errors and warnings stay)",
     kMisc, &S::gQuiet},
    {"-dbg", kSwitch, "", "accepted; changes nothing", kMisc, Request::kRun},
    {"--version", kSwitch, "", "print the version", kMisc, Request::kVersion},
    {"-scan", kSwitch, "", "score the query against every window of each protein",
     kSearch, &S::gScan, 0, kScan},
    {"-top", kValue, "<N>", "report the N best windows (10)", kSearch,
     [](S& s, const GivenOption& o) -> Failure {
       // The range is checked before anything is stored, so a refused value such as 0 leaves gTop
       // and gTopGiven as they were.
       const auto n = parseWholeNumber(o.value, 1, kMaxTop);
       if (!n) return valueProblem(o, "a number of hits from 1 up");
       s.gTop = static_cast<std::size_t>(*n);
       // The count alone cannot tell an explicit "-top 10" from the default 10; parseArgstr needs
       // the difference to warn about -top next to -min.
       s.gTopGiven = true;
       return std::nullopt;
     },
     kScan | kMerge},
    {"-min", kValue, "<S>", "report every window scoring at least S instead", kSearch,
     [](S& s, const GivenOption& o) -> Failure {
       double score = 0.0;
       if (!parseFiniteDouble(o.value, score)) return valueProblem(o, "a score");
       // A threshold of 0 is a legal score and also gMin's default, so a separate flag records
       // that the option was given.
       s.gUseMin = true;
       s.gMin = score;
       return std::nullopt;
     },
     kScan | kMerge},
    {"-maxe", kValue, "<E>",
     "keep only hits of E-value at most E (alone: every such hit, best first)", kSearch,
     [](S& s, const GivenOption& o) -> Failure {
       double evalue = 0.0;
       // Zero is accepted and negative values are refused; the sign is tested only once the parse
       // has succeeded.
       if (!parseFiniteDouble(o.value, evalue) || evalue < 0.0)
         return valueProblem(o, "an E-value of 0 or more");
       s.gUseMaxE = true;
       s.gMaxE = evalue;
       return std::nullopt;
     },
     kScan | kMerge},
    {"-abs", kSwitch, "",
     "rank by the score's magnitude, so that mirror images (near -1) count too", kSearch,
     &S::gAbs, kScan | kMerge},
    {"-rmsd", kSwitch, "", "add the RMSD of each reported window after superposition",
     kSearch, &S::gRmsd, kScan},
    {"-report", kValue, "<file.html>",
     "write a page with the hits and the best hits' windows on their chains in 3D",
     kSearch, &S::OReportFichName, kScan, kNamesOutput},
    {"-ipl", kValue, "<list>", "a file of protein paths, one per line", kSearch,
     &S::IProtListFichName},
    {"-shard", kValue, "<K/N>", "scan only the K-th of N equal parts of the protein list",
     kSearch,
     [](S& s, const GivenOption& o) -> Failure {
       // Digits, a slash, digits: nothing else.
       const std::string_view v = o.value;
       // Without a slash, find gives npos, which min cuts to the length: the first substr then
       // takes the whole word and the test slash < v.size() below fails. With "3/8", slash is 1, k
       // is 3 and n is 8.
       const std::size_t slash = std::min(v.find('/'), v.size());
       const auto k = parseWholeNumber(v.substr(0, slash), 1, kMaxShards);
       // K is the lower bound for N, which enforces K <= N in the same parse: "8/3" asks for a
       // number from 8 up and is refused. For "3/" the substr starts at the end of the word, which
       // is legal and yields an empty text.
       const auto n = k && slash < v.size()
                          ? parseWholeNumber(v.substr(slash + 1), *k, kMaxShards)
                          : std::nullopt;
       if (!n) return valueProblem(o, "K/N with 1 <= K <= N");
       // Both numbers are at most kMaxShards, one million, so the narrowing to int loses nothing.
       s.gShard = static_cast<int>(*k);
       s.gShards = static_cast<int>(*n);
       return std::nullopt;
     },
     kScan | kMakeDb},
    {"-pchain", kValue, "<ID,...>",
     "scan only these chains of every protein structure (all chains)", kSearch,
     [](S& s, const GivenOption& o) { return chainList(o, s.gProteinChains); },
     kScan | kMakeDb},
    {"-qchain", kValue, "<ID>", "the chain of a query structure (its first chain)",
     kSearch, &S::gQueryChain},
    {"-allmodels", kSwitch, "", "scan every model of a protein structure (the first)",
     kSearch, &S::gAllModels, kScan | kMakeDb},
    {"-breaks", kSwitch, "",
     "also score windows over chain breaks (alpha carbons over 4.2 A apart)", kSearch,
     &S::gBreaks, kScan},
    {"-threads", kValue, "<N>", "scan the proteins on N threads (every usable core)",
     kSearch, [](S& s, const GivenOption& o) { return threadCount(o, s.gThreads); },
     kScan | kMakeDb},
    {"-merge", kSwitch, "", "combine shard outputs (the other words) into one result",
     kSearch, &S::gMerge, 0, kMerge},
    {"-makedb", kValue, "<db>",
     "read the proteins (-ip, -ipl) once and write their chains to a trace database",
     kSearch,
     [](S& s, const GivenOption& o) -> Failure {
       s.gMakeDb = true;
       // A second -makedb would overwrite this name unnoticed, which is why makeDbWords counts the
       // option among the words instead of looking at the settings.
       s.OMakeDbFichName = o.value;
       return std::nullopt;
     },
     0, kMakeDb | kNamesOutput},
    {"-db", kValue, "<db>", "scan this trace database instead of files (may be repeated)",
     kSearch, &S::IDbFichNames, kScan},
};

// -makedb writes its database and nothing else: a second database or another
// mode is refused, and the outputs of the other modes are warned of.
Failure makeDbWords(const ParsedWords& words, std::FILE* warnings) {
  // Refusals get a pass of their own before the warnings, so a command line that is refused prints
  // no warning from here first.
  int databases = 0;
  for (const GivenOption& option : words.options) {
    const std::string name(option.name);
    // The count goes up only when the name matches, so the first -makedb passes and the second is
    // refused.
    if (name == "-makedb" && ++databases > 1)
      return sorry("option -makedb is given twice: a run writes one database");
    if (name == "-scan" || name == "-merge")
      return sorryf("options -makedb and %s exclude each other", name.c_str());
  }
  for (const GivenOption& option : words.options) {
    if (option.name == "-o" || option.name == "-olog") {
      std::fprintf(warnings,
                   "Warning: %s has no place with -makedb, which writes only its "
                   "database; ignored\n",
                   std::string(option.name).c_str());
    }
  }
  return std::nullopt;
}

}  // namespace

std::span<const OptionEntry<SearchSettings>> searchOptions() {
  // The table has static storage, so the span stays valid for the whole run.
  return kOptions;
}

bool printUsage(std::FILE* out) {
  // The text is put together in full first, so one write and one length check cover it.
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
  // A buffered stream may accept the bytes and fail only when they are written out, so the flush
  // counts towards success too.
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
    // The write stands left of && so that the remaining databases are still attempted after a
    // failure, while ok stays false once it has become false.
    ok = std::fprintf(log, "  trace database        : %s\n%s", db.c_str(), kRule) >= 0 &&
         ok;
  }
  return ok && std::fflush(log) == 0;
}

// Settings may be partly filled when this returns a problem or a request other than kRun, since
// options before the stopping point have already been applied.
Result<Request> parseArgstr(int argc, const char* const* argv, SearchSettings& settings,
                            std::FILE* warnings) {
  // Covers a bare program name as well as an argc of 0.
  if (argc <= 1) return Request::kHelp;
  const ParsedWords words = parseWords(argc, argv, kOptions);
  // Options act in command-line order: help, version or a bad value ends the
  // parse where it stands, before a missing value at the end is reported.
  const Result<Request> asked = applyOptions(words, kOptions, settings);
  if (!asked.ok() || asked.value != Request::kRun) return asked;
  // Checked only after the options have been applied, so "-h -top" shows the help instead of
  // complaining about -top.
  if (words.missingValue) return *words.missingValue;
  // Needs the complete word list, because a conflicting -scan or -merge may stand before or after
  // -makedb. Past this check gMakeDb and gMerge are never both set.
  if (settings.gMakeDb) {
    if (const Failure problem = makeDbWords(words, warnings)) return *problem;
  }
  // Plain words are the shard outputs of -merge, and ignored otherwise.
  std::vector<std::string> ignored = words.unknown;
  if (settings.gMerge) {
    settings.IMergeFichNames = words.plain;
  } else {
    // Unknown words come first in the list, followed by the plain ones, whatever their order on
    // the command line.
    ignored.insert(ignored.end(), words.plain.begin(), words.plain.end());
  }
  warnIgnored(words, kOptions, ignored, warnings);
  // -min reports every window at or above its score, however many.
  if (settings.gUseMin && settings.gTopGiven && (settings.gScan || settings.gMerge)) {
    std::fprintf(warnings,
                 "Warning: -top has no place with -min, which reports every window "
                 "scoring at least its score; ignored\n");
  }
  return Request::kRun;
}

}  // namespace tj
