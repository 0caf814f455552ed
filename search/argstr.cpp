// Option parsing by a plain left-to-right word loop: each value-taking option
// consumes exactly the next word, whatever it looks like, so a file named
// "-v" is a file and not a switch.
#include "argstr.h"

#include <string_view>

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

}  // namespace

bool printUsage(std::FILE* out) {
  const int written = std::fprintf(
      out, "%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s",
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
    } else if (word == "-o") {
      value = &settings.OFichName;
    } else if (word == "-olog") {
      value = &settings.OLogFichName;
    } else if (word == "-pdbxyz") {
      settings.gPDBxyz = true;
    } else if (word == "-dbg") {
      settings.DEBUG = true;
    } else if (word == "-v") {
      settings.gVerbose = true;
    } else {
      std::fprintf(err, "Warning: unknown option %s ignored\n", argv[i]);
    }
    if (value != nullptr) {
      const char* text = optionValue(argc, argv, i, err);
      if (text == nullptr) return ParseOutcome::kFail;
      *value = text;
    }
  }
  return ParseOutcome::kRun;
}
