// Table-driven parsing: a plain left-to-right walk over the words, in which
// an option that takes a value consumes the next word whole.
#include "options.h"

#include <algorithm>
#include <cstring>

namespace tj {

namespace {

const OptionEntry* find(OptionTable table, std::string_view word) {
  for (const OptionEntry& entry : table)
    if (entry.name == word) return &entry;
  return nullptr;
}

bool allDigits(const char* word) {
  return word[0] != '\0' && std::strspn(word, "0123456789") == std::strlen(word);
}

}  // namespace

Failure parseWords(int argc, const char* const* argv, OptionTable table,
                   ParsedWords& words) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    const OptionEntry* entry = find(table, word);
    if (entry == nullptr) {
      if (word.size() > 1 && word[0] == '-') {
        words.unknown.emplace_back(word);
      } else {
        words.plain.emplace_back(word);
      }
      continue;
    }
    GivenOption option{entry, "", false};
    if (entry->value == OptionValue::kRequired) {
      if (i + 1 >= argc) return sorryf("option %s needs a value", argv[i]);
      option.value = argv[++i];
      option.hasValue = true;
    } else if (entry->value == OptionValue::kOptionalNumber && i + 1 < argc &&
               allDigits(argv[i + 1])) {
      option.value = argv[++i];
      option.hasValue = true;
    }
    words.options.push_back(std::move(option));
  }
  return std::nullopt;
}

Failure chainList(const GivenOption& option, std::vector<std::string>& chains) {
  const std::string& value = option.value;
  const std::string name(option.entry->name);
  chains.clear();
  for (std::size_t pos = 0;;) {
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

bool given(const ParsedWords& words, std::string_view name) {
  return std::any_of(words.options.begin(), words.options.end(),
                     [&](const GivenOption& o) { return o.entry->name == name; });
}

void warnIgnored(const ParsedWords& words, const std::vector<std::string>& unknown,
                 std::FILE* err) {
  for (const auto& word : unknown)
    std::fprintf(err, "Warning: unknown option %s ignored\n", word.c_str());
  std::vector<std::string_view> warned;
  for (const GivenOption& option : words.options) {
    const std::string_view needs = option.entry->actsWith;
    if (needs.empty() ||
        std::find(warned.begin(), warned.end(), option.entry->name) != warned.end()) {
      continue;
    }
    bool acts = false;
    std::string list;
    for (std::size_t pos = 0; pos < needs.size();) {
      std::size_t end = needs.find(' ', pos);
      if (end == std::string_view::npos) end = needs.size();
      const std::string_view other = needs.substr(pos, end - pos);
      acts = acts || given(words, other);
      list += (list.empty() ? "" : " or ") + std::string(other);
      pos = end + 1;
    }
    if (!acts) {
      std::fprintf(err, "Warning: %.*s acts only with %s; ignored\n",
                   static_cast<int>(option.entry->name.size()), option.entry->name.data(),
                   list.c_str());
      warned.push_back(option.entry->name);
    }
  }
}

std::string optionLine(const OptionEntry& entry) {
  std::string left(entry.name);
  if (!entry.valueName.empty()) {
    left.resize(std::max<std::size_t>(left.size(), 5), ' ');
    left += ' ';
    left += entry.valueName;
  }
  left.resize(std::max<std::size_t>(left.size(), 19), ' ');
  return "         " + left + ": " + std::string(entry.help) + "\n";
}

std::string optionLines(OptionTable table, std::string_view group) {
  std::string lines;
  for (const OptionEntry& entry : table)
    if (entry.group == group) lines += optionLine(entry);
  return lines;
}

}  // namespace tj
