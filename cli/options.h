// The command-line layer of both programs: each program describes its
// options once, in a table (name, value, help line, group), and from that
// table come the parsing of its words and the option lines of its usage.
#ifndef TJ_CLI_OPTIONS_H
#define TJ_CLI_OPTIONS_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "problem.h"

namespace tj {

/// What follows an option word.
enum class OptionValue {
  kNone,            // a switch
  kRequired,        // the next word, whatever it looks like ("-if -v" names a file "-v")
  kOptionalNumber,  // the next word when it is all digits, else nothing
};

/// One option of a program.
struct OptionEntry {
  std::string_view name;  // "-if"
  OptionValue value = OptionValue::kNone;
  std::string_view valueName;  // "<xyzFich>", shown in the usage
  std::string_view help;       // the usage line's text
  std::string_view group;      // heading the usage line comes under
  std::string_view actsWith;   // blank-separated options it needs to act
};

/// A program's table of options (a view of its array).
struct OptionTable {
  const OptionEntry* first = nullptr;
  std::size_t count = 0;
  template <std::size_t N>
  constexpr OptionTable(const OptionEntry (&entries)[N])  // NOLINT: any array of options
      : first(entries), count(N) {}
  const OptionEntry* begin() const { return first; }
  const OptionEntry* end() const { return first + count; }
};

/// One option as given, in command-line order.
struct GivenOption {
  const OptionEntry* entry = nullptr;
  std::string value;  // empty for a switch, or an optional value not given
  bool hasValue = false;
};

/// The words of a command line, sorted.
struct ParsedWords {
  std::vector<GivenOption> options;
  std::vector<std::string> plain;    // words that are no option (file names)
  std::vector<std::string> unknown;  // words beginning with "-" that no option is
};

/// Sorts the words argv[1..argc-1] by the table; a problem when an option
/// that needs a value is the last word.
Failure parseWords(int argc, const char* const* argv, OptionTable table,
                   ParsedWords& words);

/// The value of a chain-list option (-chain1 A,B; -pchain A,B): chain
/// identifiers separated by commas, none empty and none named twice.
Failure chainList(const GivenOption& option, std::vector<std::string>& chains);

/// True when the option was given.
bool given(const ParsedWords& words, std::string_view name);

/// "Warning: unknown option WORD ignored" for each word, and one warning for
/// each given option whose table entry names options it acts with, none of
/// which was given.
void warnIgnored(const ParsedWords& words, const std::vector<std::string>& unknown,
                 std::FILE* err);

/// The usage line of one option: nine blanks, the name (padded to five) and
/// its value name, padded to nineteen, then ": " and the help text.
std::string optionLine(const OptionEntry& entry);

/// The lines of every option of the group, in table order.
std::string optionLines(OptionTable table, std::string_view group);

}  // namespace tj

#endif
