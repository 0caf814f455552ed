// Number fields. Decimals are converted to the correctly rounded double (the
// bits strtod gives) without a locale and straight from the line buffer,
// with no terminating NUL needed. The plain decimals that coordinate files
// hold take a short exact path; every other number goes to fast_float,
// which takes no leading '+' (coordinate writers do produce one), so that
// sign is handled here.
#include "numbers.h"

#include <fast_float/fast_float.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <charconv>  // for from_chars
#include <cmath>     // for isfinite
#include <cstdint>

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

namespace {

// The powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The most digits of a plain decimal whose digits, read as one integer,
// a double holds exactly (10^15 < 2^53).
constexpr std::size_t kExactDigits = 15;

// A plain decimal at the start of [first, last): an optional sign, digits
// and at most one point, at least one digit, no exponent, at most 15 digits
// in all. Its digits as an integer m and its k fraction digits are both
// exact doubles, so m / 10^k in one division is the correctly rounded value,
// the one strtod gives. Returns the decimal's length, 0 when the text does
// not begin with one such (other numbers take the general path).
std::size_t parsePlainDecimal(const char* first, const char* last, double& out) {
  const char* p = first;
  const bool negative = p != last && *p == '-';
  if (p != last && (*p == '-' || *p == '+')) ++p;
  std::uint64_t digits = 0;
  const char* const start = p;
  for (; p != last && static_cast<unsigned char>(*p - '0') < 10; ++p)
    digits = digits * 10 + static_cast<unsigned>(*p - '0');
  std::size_t count = static_cast<std::size_t>(p - start);
  std::size_t fraction = 0;
  if (p != last && *p == '.') {
    const char* const point = ++p;
    for (; p != last && static_cast<unsigned char>(*p - '0') < 10; ++p)
      digits = digits * 10 + static_cast<unsigned>(*p - '0');
    fraction = static_cast<std::size_t>(p - point);
    count += fraction;
  }
  // Past 15 digits the integer may have wrapped or lost exactness; an
  // exponent changes the value: both are the general path's.
  if (count == 0 || count > kExactDigits) return 0;
  if (p != last && (*p == 'e' || *p == 'E')) return 0;
  const double value = static_cast<double>(digits) / kExactPowersOfTen[fraction];
  out = negative ? -value : value;
  return static_cast<std::size_t>(p - first);
}

}  // namespace

std::size_t parseLeadingNumber(std::string_view text, double& out) {
  const char* const first = text.data();
  const char* const last = first + text.size();
  if (const std::size_t length = parsePlainDecimal(first, last, out)) return length;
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

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

#if defined(__SSE2__)
// An eight-column field of the common fixed-column form: blanks, an
// optional '-', digits, one point, digits, filling the field (" -12.345",
// "   1.000", "-123.456"), at least one digit. Its bytes are classified at
// once and its digits read as one integer without the point, so that its
// value is the plain decimal's exact division; false for any other field.
bool parseDecimalField8(const char* field, double& out) {
  const auto mask = [](__m128i bytes) {
    return static_cast<unsigned>(_mm_movemask_epi8(bytes)) & 0xffu;
  };
  const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(field));
  const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                                      _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
  const unsigned d = mask(digit);
  const unsigned b = mask(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
  const unsigned point = mask(_mm_cmpeq_epi8(v, _mm_set1_epi8('.')));
  const unsigned minus = mask(_mm_cmpeq_epi8(v, _mm_set1_epi8('-')));
  // The blanks lead, the sign follows them, one point, digits elsewhere.
  const unsigned blanks = static_cast<unsigned>(__builtin_ctz(~b));
  if (b != (1u << blanks) - 1 || d == 0 || point == 0 || (point & (point - 1)) != 0)
    return false;
  if (minus != 0 && minus != 1u << blanks) return false;
  if ((d | b | point | minus) != 0xffu) return false;
  // The digits as bytes 0-9 with every other byte 0 (leading zeros), the
  // point's byte taken out and a zero put in front instead.
  std::uint64_t t = static_cast<std::uint64_t>(
      _mm_cvtsi128_si64(_mm_and_si128(_mm_sub_epi8(v, _mm_set1_epi8('0')), digit)));
  const unsigned p = static_cast<unsigned>(__builtin_ctz(point));
  const std::uint64_t low = t & ((std::uint64_t{1} << (8 * p)) - 1);
  const std::uint64_t high = p == 7 ? 0 : (t >> (8 * (p + 1))) << (8 * p);
  t = (low | high) << 8;
  // Eight digits, the first in the lowest byte, to one integer: pairs,
  // then fours, then the eight.
  t = t * 10 + (t >> 8);
  t = (((t & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
       (((t >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
      32;
  const double value =
      static_cast<double>(static_cast<std::uint32_t>(t)) / kExactPowersOfTen[7 - p];
  out = minus != 0 ? -value : value;
  return true;
}
#endif

}  // namespace

bool parsePaddedNumber(std::string_view field, double& out) {
#if defined(__SSE2__)
  if (field.size() == 8 && parseDecimalField8(field.data(), out)) return true;
#endif
  std::size_t b = 0;
  while (b < field.size() && isBlank(field[b])) ++b;
  double value = 0.0;
  std::size_t e = b + parseLeadingNumber(field.substr(b), value);
  if (e == b) return false;
  while (e < field.size() && isBlank(field[e])) ++e;
  if (e != field.size()) return false;
  out = value;
  return true;
}

std::string_view trimBlanks(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && isBlank(text[b])) ++b;
  while (e > b && isBlank(text[e - 1])) --e;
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
  // Saturates instead of overflowing on absurdly long digit runs: a value
  // below kLimit takes one more digit, so it stays below kIntegerBound.
  constexpr long kLimit = kIntegerBound / 10;
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value < kLimit) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

}  // namespace tj
