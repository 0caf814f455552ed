// The command-line layer of both programs: each program describes its
// options once, in a table whose rows say what an option is called, what
// follows it, its usage line, what it sets and what it needs; from that
// table come the parsing of the words, the setting of the program's
// settings and the option lines of its usage.
#ifndef TJ_CLI_OPTIONS_H
#define TJ_CLI_OPTIONS_H

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "problem.h"

namespace tj {

/// What follows an option word.
enum class OptionValue {
  kNone,            // a switch
  kRequired,        // the next word, whatever it looks like ("-if -v" names a file "-v")
  kOptionalNumber,  // the next word when it is all digits, else nothing
};

/// What a command line asks for besides settings: the option that asks
/// for help or the version ends the parse where it stands.
enum class Request { kRun, kHelp, kHelpOnStdout, kVersion };

/// Flags of an option row. The bits from kFirstModeFlag up are a program's
/// modes: the row of an option that chooses a mode carries its bit, and a
/// row that acts only in some modes names their bits in actsWith.
enum OptionFlag : unsigned {
  kSinglePairOnly = 1u,  // refused by the runs over many structures
  kNamesOutput = 2u,     // the value names an output file: an empty one is refused
  kFirstModeFlag = 4u,
};

/// One option as given, in command-line order.
struct GivenOption {
  std::string_view name;
  std::string value;  // empty for a switch, or an optional value not given
  bool hasValue = false;
  std::size_t row = 0;  // its row in the program's table
};

/// A setter that may refuse the option's value.
template <typename Settings>
using OptionSetter = Failure (*)(Settings&, const GivenOption&);

/// What a given option does: ask for help or the version, switch a flag
/// on, store its value, add its value to a list, or call its setter.
template <typename Settings>
using OptionEffect =
    std::variant<Request, bool Settings::*, std::string Settings::*,
                 std::vector<std::string> Settings::*, OptionSetter<Settings>>;

/// One option of a program.
template <typename Settings>
struct OptionEntry {
  std::string_view name;  // "-if"
  OptionValue value = OptionValue::kNone;
  std::string_view valueName;  // "<xyzFich>", shown in the usage
  std::string_view help;       // the usage line's text
  std::string_view group;      // heading the usage line comes under
  OptionEffect<Settings> effect;
  unsigned actsWith = 0;  // mode bits: acts only when an option of one is given
  unsigned flags = 0;     // OptionFlag bits
};

/// The words of a command line, sorted.
struct ParsedWords {
  std::vector<GivenOption> options;
  std::vector<std::string> plain;    // words that are no option (file names)
  std::vector<std::string> unknown;  // words beginning with "-" that no option is
  Failure missingValue;              // an option that needs a value was the last word
};

/// The usage line of one option: nine blanks, the name (padded to five) and
/// its value name, padded to nineteen, then ": " and the help text.
std::string optionLine(std::string_view name, std::string_view valueName,
                       std::string_view help);

/// True when word is one that an optional number takes: all digits.
bool optionalNumberWord(const char* word);

/// The message for an option that needs a value and is the last word.
Problem missingValueProblem(std::string_view name);

/// The message for an option that names an output file with an empty word.
Problem emptyNameProblem(std::string_view name);

/// The value of a chain-list option (-chain1 A,B; -pchain A,B): chain
/// identifiers separated by commas, none empty and none named twice.
Failure chainList(const GivenOption& option, std::vector<std::string>& chains);

/// The value of -threads: a number from 1 to kMaxThreads.
Failure threadCount(const GivenOption& option, unsigned& threads);

/// Sorts the words argv[1..argc-1] by the table. An option's name may be
/// given with two dashes as GNU programs spell theirs ("--report" for
/// "-report"), so that such a word is not passed over.
template <typename Settings, std::size_t N>
ParsedWords parseWords(int argc, const char* const* argv,
                       const OptionEntry<Settings> (&table)[N]) {
  ParsedWords words;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    const auto named = [&](std::string_view name) {
      return std::find_if(std::begin(table), std::end(table),
                          [&](const auto& e) { return e.name == name; });
    };
    const auto* entry = named(word);
    if (entry == std::end(table) && word.size() > 2 && word.substr(0, 2) == "--")
      entry = named(word.substr(1));
    if (entry == std::end(table)) {
      if (word.size() > 1 && word[0] == '-') {
        words.unknown.emplace_back(word);
      } else {
        words.plain.emplace_back(word);
      }
      continue;
    }
    GivenOption option{entry->name, "", false,
                       static_cast<std::size_t>(entry - std::begin(table))};
    if (entry->value == OptionValue::kRequired) {
      if (i + 1 >= argc) {
        words.missingValue = missingValueProblem(entry->name);
        break;
      }
      option.value = argv[++i];
      option.hasValue = true;
    } else if (entry->value == OptionValue::kOptionalNumber && i + 1 < argc &&
               optionalNumberWord(argv[i + 1])) {
      option.value = argv[++i];
      option.hasValue = true;
    }
    words.options.push_back(std::move(option));
  }
  return words;
}

/// The request of the first given option that makes one; kRun when none does.
template <typename Settings, std::size_t N>
Request firstRequest(const ParsedWords& words, const OptionEntry<Settings> (&table)[N]) {
  for (const GivenOption& option : words.options) {
    const Request* request = std::get_if<Request>(&table[option.row].effect);
    if (request != nullptr && *request != Request::kRun) return *request;
  }
  return Request::kRun;
}

/// Sets settings by the given options in command-line order, up to the first
/// that asks for help or the version (its request), or the first whose value
/// is refused (the problem; an empty name of an output file is); kRun when
/// every one was set.
template <typename Settings, std::size_t N>
Result<Request> applyOptions(const ParsedWords& words,
                             const OptionEntry<Settings> (&table)[N],
                             Settings& settings) {
  for (const GivenOption& option : words.options) {
    const OptionEffect<Settings>& effect = table[option.row].effect;
    if ((table[option.row].flags & kNamesOutput) != 0 && option.value.empty())
      return emptyNameProblem(option.name);
    if (const Request* request = std::get_if<Request>(&effect)) {
      if (*request != Request::kRun) return *request;
    } else if (const auto* flag = std::get_if<bool Settings::*>(&effect)) {
      settings.*(*flag) = true;
    } else if (const auto* text = std::get_if<std::string Settings::*>(&effect)) {
      settings.*(*text) = option.value;
    } else if (const auto* list =
                   std::get_if<std::vector<std::string> Settings::*>(&effect)) {
      (settings.*(*list)).push_back(option.value);
    } else if (const Failure refused =
                   std::get<OptionSetter<Settings>>(effect)(settings, option)) {
      return *refused;
    }
  }
  return Request::kRun;
}

/// The first given option whose row has the flag; nullptr when none.
template <typename Settings, std::size_t N>
const GivenOption* firstFlagged(const ParsedWords& words,
                                const OptionEntry<Settings> (&table)[N], unsigned flag) {
  for (const GivenOption& option : words.options)
    if ((table[option.row].flags & flag) != 0) return &option;
  return nullptr;
}

/// "Warning: unknown option WORD ignored" for each word, and one warning for
/// each given option that acts only in modes none of whose options was
/// given: "Warning: NAME acts only with A or B; ignored", the options of
/// those modes in table order.
template <typename Settings, std::size_t N>
void warnIgnored(const ParsedWords& words, const OptionEntry<Settings> (&table)[N],
                 const std::vector<std::string>& unknown, std::FILE* err) {
  for (const auto& word : unknown)
    std::fprintf(err, "Warning: unknown option %s ignored\n", word.c_str());
  unsigned modes = 0;  // of every option given
  for (const GivenOption& option : words.options) modes |= table[option.row].flags;
  std::vector<std::size_t> warned;
  for (const GivenOption& option : words.options) {
    const unsigned needs = table[option.row].actsWith;
    if (needs == 0 || (modes & needs) != 0 ||
        std::find(warned.begin(), warned.end(), option.row) != warned.end()) {
      continue;
    }
    std::string list;
    for (const auto& entry : table) {
      if ((entry.flags & needs) != 0)
        list += (list.empty() ? "" : " or ") + std::string(entry.name);
    }
    std::fprintf(err, "Warning: %s acts only with %s; ignored\n",
                 std::string(option.name).c_str(), list.c_str());
    warned.push_back(option.row);
  }
}

/// The lines of every option of the group, in table order.
template <typename Settings, std::size_t N>
std::string optionLines(const OptionEntry<Settings> (&table)[N], std::string_view group) {
  std::string lines;
  for (const auto& entry : table)
    if (entry.group == group)
      lines += optionLine(entry.name, entry.valueName, entry.help);
  return lines;
}

}  // namespace tj

#endif
