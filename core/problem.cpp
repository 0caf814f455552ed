// Messages of failed runs.
#include "problem.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>
#include <vector>

namespace tj {

Problem sorry(const std::string& text) {
  return Problem{kSorryPrefix + text};
}

Problem sorryf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  // The measuring pass uses up args, so the writing pass needs its own copy.
  std::va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  // One extra byte for the terminator; a negative size leaves a single zero byte, hence empty
  // text.
  std::vector<char> text(static_cast<std::size_t>(size > 0 ? size : 0) + 1);
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  return sorry(std::string(text.data()));
}

std::string withoutSorry(const Problem& problem) {
  const std::string& text = problem.message;
  const std::string_view prefix = kSorryPrefix;
  // Text shorter than the prefix compares unequal and is returned whole.
  return text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : text;
}

}  // namespace tj
