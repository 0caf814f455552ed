// Option parsing by a plain left-to-right word loop: each value-taking option
// consumes exactly the next word, whatever it looks like, so a file named
// "-v" is a file and not a switch.
#include "argstr.h"

#include <cerrno>
#include <cstdlib>  // for strtol, strtoll
#include <string_view>
#include <vector>

#include "numbers.h"

namespace tj {

namespace {

constexpr char kRule[] = "----------------------------------------------------\n";

// The option's value, or nullptr (after the message) when it is the last word.
const char* optionValue(int argc, const char* const* argv, int& i, std::FILE* err) {
  if (i + 1 >= argc) {
    std::fprintf(err, "Sorry: option %s needs a value\n", argv[i]);
    return nullptr;
  }
  return argv[++i];
}

// -top N (N from 1), -min S (a number), -shard K/N (1 <= K <= N).
bool numberOption(std::string_view option, const char* text, SearchSettings& s,
                  std::FILE* err) {
  const std::string_view t = text;
  char* end = nullptr;
  errno = 0;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (option == "-top") {
    const long long n = std::strtoll(text, &end, 10);
    if (!t.empty() && digit(t[0]) && *end == '\0' && errno == 0 && n >= 1 &&
        n <= 100000000) {
      s.gTop = static_cast<std::size_t>(n);
      return true;
    }
    std::fprintf(err, "Sorry: option -top needs a number of hits from 1 up, not %s\n",
                 text);
    return false;
  }
  if (option == "-min") {
    double v = 0.0;
    if (parseFiniteDouble(t, v)) {
      s.gUseMin = true;
      s.gMin = v;
      return true;
    }
    std::fprintf(err, "Sorry: option -min needs a score, not %s\n", text);
    return false;
  }
  // Digits, a slash, digits: nothing else (strtol alone would take blanks).
  const long k = std::strtol(text, &end, 10);
  if (!t.empty() && digit(t[0]) && *end == '/' && digit(end[1])) {
    const char* rest = end + 1;
    const long n = std::strtol(rest, &end, 10);
    if (*end == '\0' && errno == 0 && k >= 1 && n >= k && n <= 1000000) {
      s.gShard = static_cast<int>(k);
      s.gShards = static_cast<int>(n);
      return true;
    }
  }
  std::fprintf(err, "Sorry: option -shard needs K/N with 1 <= K <= N, not %s\n", text);
  return false;
}

}  // namespace

bool printUsage(std::FILE* out) {
  const int written = std::fprintf(
      out, "%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s",
      "TJSearch: a program to score the similarity between two protein fragments "
      "(of identical size).\n",
      "Determinant similarity of aligned point sets; sign gives handedness.\n\n",
      " Data input is in the form of xy files (3 coordinates per line)\n",
      " The -pdbxyz option corresponds to strict PDB format, allowing coordinate "
      "numbers without blanks as separators\n\n",
      "  usage: TJSearch <args>\n", "\nGeneric parameters:\n",
      "         -if   <xyzFich>    : input query fragment to search (xyz format - "
      "three numbers blank separated) (stdin)\n",
      "         -ip   <xyzFich>    : input protein to scan for similar fragments "
      "(xyz format - three numbers blank separated) (stdin)\n",
      "         -pdbxyz            : switch for reading using the xyz 8.3 format (as "
      "in PDB files) (stdin)\n",
      "\nmisc. parameters:\n", "         -h                 : To get this information\n",
      "         -o    <file>       : write the result line to this file (stdout)\n",
      "         -olog <file>       : write the run summary to this file, or to "
      "stdout or stderr (stderr)\n",
      "         -v                 : report progress on standard error\n",
      "         --version          : print the version\n",
      "\nsearch parameters:\n"
      "         -scan              : score the query against every window of each "
      "protein\n"
      "         -top  <N>          : report the N best windows (10)\n"
      "         -min  <S>          : report every window scoring at least S instead\n"
      "         -abs               : rank by the score's magnitude, so that mirror "
      "images "
      "(near -1) count too\n"
      "         -rmsd              : add the RMSD of each reported window after "
      "superposition\n"
      "         -ip   <dir>        : -ip may be repeated, and may name a folder of "
      "structures\n"
      "         -ipl  <list>       : a file of protein paths, one per line\n"
      "         -shard <K/N>       : scan only the K-th of N equal parts of the protein "
      "list\n"
      "         -merge <files>     : combine shard outputs into the result of one run\n",
      " Inputs may also be PDB or mmCIF files (the first chain's alpha carbons), plain "
      "or "
      "gzip-compressed; - reads standard input.\n");
  return written >= 0 && std::fflush(out) == 0;
}

bool prmtrsSumary(std::FILE* log, const SearchSettings& settings) {
  const int written = std::fprintf(
      log, "%s%s%s%s  input fragment file   : %s\n  input protein file    : %s\n%s",
      kRule, "TJSearch: determinant similarity of a query fragment and a protein\n",
      kRule, "\nSearch parameters\n", settings.IFragFichName.c_str(),
      settings.IProtFichName.c_str(), kRule);
  return written >= 0 && std::fflush(log) == 0;
}

ParseOutcome parseArgstr(int argc, const char* const* argv, SearchSettings& settings,
                         std::FILE* err) {
  if (argc <= 1) return ParseOutcome::kHelp;
  std::vector<std::string> extra;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    std::string* value = nullptr;
    if (word == "-h" || word == "--help") {
      return ParseOutcome::kHelp;
    } else if (word == "--version") {
      return ParseOutcome::kVersion;
    } else if (word == "-if") {
      value = &settings.IFragFichName;
    } else if (word == "-ip") {
      value = &settings.IProtFichName;
      if (i + 1 < argc) settings.IProtFichNames.emplace_back(argv[i + 1]);
    } else if (word == "-ipl") {
      value = &settings.IProtListFichName;
    } else if (word == "-scan") {
      settings.gScan = true;
    } else if (word == "-rmsd") {
      settings.gRmsd = true;
    } else if (word == "-abs") {
      settings.gAbs = true;
    } else if (word == "-merge") {
      settings.gMerge = true;
    } else if (word == "-top" || word == "-min" || word == "-shard") {
      const char* text = optionValue(argc, argv, i, err);
      if (text == nullptr || !numberOption(word, text, settings, err)) {
        return ParseOutcome::kFail;
      }
    } else if (word == "-o") {
      value = &settings.OFichName;
    } else if (word == "-olog") {
      value = &settings.OLogFichName;
    } else if (word == "-pdbxyz") {
      settings.gPDBxyz = true;
    } else if (word == "-dbg") {
      settings.gDebug = true;
    } else if (word == "-v") {
      settings.gVerbose = true;
    } else if (word.empty() || word[0] != '-') {
      extra.emplace_back(argv[i]);
    } else {
      std::fprintf(err, "Warning: unknown option %s ignored\n", argv[i]);
    }
    if (value != nullptr) {
      const char* text = optionValue(argc, argv, i, err);
      if (text == nullptr) return ParseOutcome::kFail;
      *value = text;
    }
  }
  // Plain words are the shard outputs of -merge, and ignored otherwise.
  if (settings.gMerge) {
    settings.IMergeFichNames = std::move(extra);
  } else {
    for (const auto& w : extra)
      std::fprintf(err, "Warning: unknown option %s ignored\n", w.c_str());
  }
  return ParseOutcome::kRun;
}

}  // namespace tj
