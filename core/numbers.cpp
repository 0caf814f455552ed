// Number fields. std::from_chars is locale-free and reads straight from the
// line buffer without a terminating NUL; it takes no leading '+', which
// coordinate writers do produce, so that sign is stripped here.
#include "numbers.h"

#include <charconv>  // for from_chars
#include <cmath>     // for isfinite
#include <cstdint>

namespace tj {

namespace {

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

// Plain decimals such as "-12.345" with at most 15 digits: the digits form
// an exact integer and the power of ten is exact, so one IEEE division gives
// the correctly rounded value, the same bits as a full conversion (Clinger's
// fast path).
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

std::size_t parsePlainDecimal(std::string_view text, double& out) {
  const char* const first = text.data();
  const char* const last = first + text.size();
  const char* p = first;
  bool negative = false;
  if (p != last && (*p == '-' || *p == '+')) negative = *p++ == '-';
  std::uint64_t mantissa = 0;
  int digits = 0;
  int fraction = -1;  // digits after the point, -1 before it
  for (; p != last; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9') {
      mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
      if (++digits > 15) return 0;
      if (fraction >= 0) ++fraction;
    } else if (c == '.' && fraction < 0) {
      fraction = 0;
    } else {
      break;
    }
  }
  if (digits == 0) return 0;
  const double v =
      static_cast<double>(mantissa) / kPowersOfTen[fraction > 0 ? fraction : 0];
  out = negative ? -v : v;
  return static_cast<std::size_t>(p - first);
}

bool parseFiniteDouble(std::string_view text, double& out) {
  if (text.empty()) return false;
  double plain = 0.0;
  if (parsePlainDecimal(text, plain) == text.size()) {
    out = plain;
    return true;
  }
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
