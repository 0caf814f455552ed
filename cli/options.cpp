// The parts of table-driven parsing that do not depend on a program's
// settings: usage lines, value checks and the warnings.
#include "options.h"

#include <cstring>

#include "numbers.h"
#include "threads.h"

namespace tj {

// Checks option words and shapes the lines of the usage text. chainList and threadCount parse a
// GivenOption into the caller's variable and return nullopt, or a problem that holds the message;
// nothing here prints. On failure threadCount leaves threads untouched, while chainList has
// already cleared chains and may have filled part of it.
bool optionalNumberWord(const char* word) {
  return word[0] != '\0' && std::strspn(word, "0123456789") == std::strlen(word);
}

Problem missingValueProblem(std::string_view name) {
  return sorry("option " + std::string(name) + " needs a value");
}

Problem emptyNameProblem(std::string_view name) {
  return sorryf("option %s needs a file name, not an empty word",
                std::string(name).c_str());
}

Failure chainList(const GivenOption& option, std::vector<std::string>& chains) {
  const std::string& value = option.value;
  const std::string name(option.name);
  chains.clear();
  for (std::size_t pos = 0;;) {
    // Without a further comma find gives npos, which min turns into the end of the value. "A,B"
    // yields A at 0 and B at 2; "A," leaves an empty piece at 2 and is refused below.
    const std::size_t comma = std::min(value.find(',', pos), value.size());
    const std::string chain = value.substr(pos, comma - pos);
    if (chain.empty()) {
      return sorryf("option %s needs chain identifiers separated by commas, not \"%s\"",
                    name.c_str(), value.c_str());
    }
    if (std::find(chains.begin(), chains.end(), chain) != chains.end())
      return sorryf("option %s names chain %s twice", name.c_str(), chain.c_str());
    chains.push_back(chain);
    if (comma == value.size()) return std::nullopt;
    pos = comma + 1;
  }
}

Failure threadCount(const GivenOption& option, unsigned& threads) {
  const auto n = parseWholeNumber(option.value, 1, kMaxThreads);
  if (!n) {
    return sorryf("option %s needs a number of threads from 1 to %ld, not %s",
                  std::string(option.name).c_str(), kMaxThreads, option.value.c_str());
  }
  threads = static_cast<unsigned>(*n);
  return std::nullopt;
}

std::string optionLine(std::string_view name, std::string_view valueName,
                       std::string_view help) {
  std::string left(name);
  if (!valueName.empty()) {
    // max keeps a long name from being cut. With name "-t" and value name "N", the name is padded
    // to 5, a blank follows and N stands at index 6; the later padding to 19 lines up the colons.
    left.resize(std::max<std::size_t>(left.size(), 5), ' ');
    left += ' ';
    left += valueName;
  }
  left.resize(std::max<std::size_t>(left.size(), 19), ' ');
  return "         " + left + ": " + std::string(help) + "\n";
}

}  // namespace tj
