// Number fields. Decimals are converted by fast_float, which gives the
// correctly rounded double (the bits strtod gives) without a locale and
// straight from the line buffer, with no terminating NUL needed; it takes
// no leading '+', which coordinate writers do produce, so that sign is
// handled here.
#include "numbers.h"

#include <fast_float/fast_float.h>

#include <charconv>  // for from_chars
#include <cmath>     // for isfinite

namespace tj {

std::optional<long long> parseWholeNumber(std::string_view text, long long low,
                                          long long high) {
  long long value = 0;
  const char* const last = text.data() + text.size();
  if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), last, value);
  if (error != std::errc() || end != last || value < low || value > high)
    return std::nullopt;
  return value;
}

std::size_t parseLeadingNumber(std::string_view text, double& out) {
  const char* const first = text.data();
  const char* const last = first + text.size();
  const char* p = first;
  // A '+' is taken only before what fast_float reads as a number's start
  // (a digit or a point), so that "+-1" and "++1" stay no numbers.
  if (p != last && *p == '+') {
    ++p;
    if (p == last || !((*p >= '0' && *p <= '9') || *p == '.')) return 0;
  }
  // Infinity and not-a-number are read by fast_float by name ("inf",
  // "nan"), which no coordinate field is; only digits may begin one here.
  const char* digits = p != last && *p == '-' ? p + 1 : p;
  if (digits == last || !((*digits >= '0' && *digits <= '9') || *digits == '.')) return 0;
  double value = 0.0;
  const auto result = fast_float::from_chars(p, last, value);
  if (result.ec != std::errc() || !std::isfinite(value)) return 0;
  out = value;
  return static_cast<std::size_t>(result.ptr - first);
}

bool parseFiniteDouble(std::string_view text, double& out) {
  double value = 0.0;
  if (text.empty() || parseLeadingNumber(text, value) != text.size()) return false;
  out = value;
  return true;
}

std::string_view trimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  return text.substr(b, e - b);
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

}  // namespace tj
