// TJSearch option parser on words cut from the input at NUL and newline
// bytes: it never crashes, and it asks for and sets what a second scan of the
// words by the option table finds: each row's name, whether it takes the next
// word, what it sets, and the -makedb refusals (another mode, a second
// database). The values of -top, -min, -maxe and -shard are also checked
// against rules written out here.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "argstr.h"
#include "fuzz_util.h"

using namespace tj;

namespace {

// What the words ask for, or kFail when they are refused.
enum class Outcome { kRun, kHelp, kHelpOnStdout, kVersion, kFail };

// The value of a run of decimal digits, saturating at 1e15; -1 when the text
// is empty or holds anything else.
long long digitsValue(const std::string& text) {
  if (text.empty()) return -1;
  long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = std::min(value * 10 + (c - '0'), 1000000000000000LL);
  }
  return value;
}

// Whether a value of -top, -min, -maxe or -shard is taken, by the rules
// written out again, setting what it sets; nullopt for another option.
std::optional<bool> validValue(const std::string& option, const std::string& v,
                               SearchSettings& want) {
  char* end = nullptr;
  if (option == "-top") {
    const long long n = digitsValue(v);
    if (n < 1 || n > 100000000) return false;
    want.gTop = static_cast<std::size_t>(n);
    want.gTopGiven = true;
    return true;
  }
  if (option == "-min" || option == "-maxe") {
    // A value too small for a double is taken as strtod rounds it (to zero
    // or a subnormal), as the readers take coordinates; one too large for a
    // double is refused.
    const double d = std::strtod(v.c_str(), &end);
    const bool plain = v.find_first_of("xXnNiIpP") == std::string::npos;
    if (v.empty() || *end != '\0' || !std::isfinite(d) || !plain || v[0] == ' ' ||
        v[0] == '\t' || v[0] == '\n' || v[0] == '\v' || v[0] == '\f' || v[0] == '\r') {
      return false;
    }
    if (option == "-maxe") {
      if (d < 0.0) return false;
      want.gUseMaxE = true;
      want.gMaxE = d;
      return true;
    }
    want.gUseMin = true;
    want.gMin = d;
    return true;
  }
  if (option != "-shard") return std::nullopt;
  const auto slash = v.find('/');
  if (slash == std::string::npos) return false;
  const long long k = digitsValue(v.substr(0, slash)),
                  n = digitsValue(v.substr(slash + 1));
  if (k < 1 || n < k || n > 1000000) return false;
  want.gShard = static_cast<int>(k);
  want.gShards = static_cast<int>(n);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  std::vector<std::string> words = {"TJSearch"};
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0 || data[i] == '\n') {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  if (size > 0) words.push_back(word);
  std::vector<const char*> argv;
  for (const auto& w : words) argv.push_back(w.c_str());

  std::FILE* sink = std::fopen("/dev/null", "w");
  SearchSettings s;
  const Result<Request> parsed =
      parseArgstr(static_cast<int>(argv.size()), argv.data(), s, sink);
  std::fclose(sink);
  const Outcome outcome = !parsed.ok()                     ? Outcome::kFail
                          : parsed.value == Request::kHelp ? Outcome::kHelp
                          : parsed.value == Request::kHelpOnStdout
                              ? Outcome::kHelpOnStdout
                          : parsed.value == Request::kVersion ? Outcome::kVersion
                                                              : Outcome::kRun;

  // The same words scanned once more, row by row of the table, in order:
  // help, the version or a refused value ends the scan where it stands.
  const auto table = searchOptions();
  SearchSettings want;
  std::vector<std::string> plain;  // words that are no option and no value
  int modeWords = 0;               // options that choose a mode
  Outcome expected = words.size() == 1 ? Outcome::kHelp : Outcome::kRun;
  for (std::size_t i = 1; i < words.size() && expected == Outcome::kRun; ++i) {
    const std::string& w = words[i];
    const auto named = [&](const std::string& name) {
      return std::find_if(table.begin(), table.end(),
                          [&](const auto& entry) { return entry.name == name; });
    };
    // An option's name with two dashes is the option.
    auto row = named(w);
    if (row == table.end() && w.size() > 2 && w.compare(0, 2, "--") == 0)
      row = named(w.substr(1));
    if (row == table.end()) {
      if (w.size() <= 1 || w[0] != '-') plain.push_back(w);
      continue;
    }
    GivenOption given{row->name, "", false,
                      static_cast<std::size_t>(row - table.begin())};
    if (row->value == OptionValue::kRequired ||
        (row->value == OptionValue::kOptionalNumber && i + 1 < words.size() &&
         !words[i + 1].empty() &&
         words[i + 1].find_first_not_of("0123456789") == std::string::npos)) {
      if (i + 1 == words.size()) {
        expected = Outcome::kFail;
        break;
      }
      given.value = words[++i];
      given.hasValue = true;
    }
    if ((row->flags & ~(kFirstModeFlag - 1)) != 0) ++modeWords;
    if ((row->flags & kNamesOutput) != 0 && given.value.empty()) {
      expected = Outcome::kFail;
      break;
    }
    std::visit(
        [&](const auto& effect) {
          using Effect = std::decay_t<decltype(effect)>;
          if constexpr (std::is_same_v<Effect, Request>) {
            if (effect == Request::kHelp) expected = Outcome::kHelp;
            if (effect == Request::kHelpOnStdout) expected = Outcome::kHelpOnStdout;
            if (effect == Request::kVersion) expected = Outcome::kVersion;
          } else if constexpr (std::is_same_v<Effect, bool SearchSettings::*>) {
            want.*effect = true;
          } else if constexpr (std::is_same_v<Effect, std::string SearchSettings::*>) {
            want.*effect = given.value;
          } else if constexpr (std::is_same_v<
                                   Effect, std::vector<std::string> SearchSettings::*>) {
            (want.*effect).push_back(given.value);
          } else {
            SearchSettings mine = want;
            const std::optional<bool> valid =
                validValue(std::string(row->name), given.value, mine);
            const bool taken = !effect(want, given);
            if (valid) FUZZ_CHECK(*valid == taken && (!taken || mine == want));
            if (!taken) expected = Outcome::kFail;
          }
        },
        row->effect);
  }
  // -makedb writes one database and chooses no other mode.
  if (expected == Outcome::kRun && want.gMakeDb && modeWords > 1)
    expected = Outcome::kFail;
  if (want.gMerge) want.IMergeFichNames = plain;

  FUZZ_CHECK(outcome == expected);
  if (outcome == Outcome::kRun) FUZZ_CHECK(s == want);
  return 0;
}
