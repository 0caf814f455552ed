// Number fields. std::from_chars is locale-free and reads straight from the
// line buffer without a terminating NUL; it takes no leading '+', which
// coordinate writers do produce, so that sign is stripped here.
#include "numbers.h"

#include <charconv>  // for from_chars
#include <cmath>     // for isfinite

bool parseFiniteDouble(std::string_view text, double& out) {
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = first + text.size();
  if (*first == '+') {
    ++first;
    if (first == last || *first == '-' || *first == '+') return false;
  }
  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last || !std::isfinite(value)) return false;
  out = value;
  return true;
}

std::string_view trimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r";
  const auto b = text.find_first_not_of(kBlanks);
  if (b == std::string_view::npos) return {};
  const auto e = text.find_last_not_of(kBlanks);
  return text.substr(b, e - b + 1);
}

long leadingInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Saturates instead of overflowing on absurdly long digit runs.
  constexpr long kLimit = 100000000000000000L;
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value < kLimit) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}
