// Strict number fields: what is a number, and bit-exact agreement with the
// standard conversion on the decimal fast path.
#include "numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>

using namespace tj;

namespace {

TEST(parseFiniteDouble, AcceptsWholeNumbersOnly) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"1", true},    {"-12.345", true}, {"+0.5", true},    {".5", true},
      {"5.", true},   {"1e3", true},     {"-2.5E-2", true}, {"0000012.5", true},
      {"", false},    {"-", false},      {"+", false},      {".", false},
      {"+-1", false}, {"1.2.3", false},  {"12abc", false},  {"1.0,2.0", false},
      {"nan", false}, {"inf", false},    {"1e999", false},  {"0x10", false},
      {" 1", false},  {"CA", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    double v = 0.0;
    EXPECT_EQ(parseFiniteDouble(c.text, v), c.ok);
  }
}

TEST(parseFiniteDouble, SameBitsAsStrtod) {
  std::mt19937_64 rng(1);
  for (int i = 0; i < 200000; ++i) {
    // Decimals of every length the fast path takes, and a few beyond it.
    const int intDigits = static_cast<int>(rng() % 9),
              fracDigits = static_cast<int>(rng() % 10);
    std::string s = rng() % 2 ? "-" : "";
    for (int d = 0; d < intDigits; ++d) s += static_cast<char>('0' + rng() % 10);
    if (fracDigits > 0 || intDigits == 0) {
      s += '.';
      for (int d = 0; d < fracDigits + (intDigits == 0); ++d)
        s += static_cast<char>('0' + rng() % 10);
    }
    double v = 0.0;
    ASSERT_TRUE(parseFiniteDouble(s, v)) << s;
    const double want = std::strtod(s.c_str(), nullptr);
    ASSERT_EQ(std::memcmp(&v, &want, sizeof v), 0) << s;
  }
}

TEST(parseFiniteDouble, SameBitsAsStrtodForLongDigitsAndExponents) {
  // Past 15 digits and with exponents the value needs correct rounding,
  // not one exact division; subnormal and tiny values included.
  std::mt19937_64 rng(2);
  for (int i = 0; i < 200000; ++i) {
    const int intDigits = 1 + static_cast<int>(rng() % 25),
              fracDigits = static_cast<int>(rng() % 25);
    std::string s = rng() % 2 ? "-" : "+";
    for (int d = 0; d < intDigits; ++d) s += static_cast<char>('0' + rng() % 10);
    s += '.';
    for (int d = 0; d < fracDigits; ++d) s += static_cast<char>('0' + rng() % 10);
    if (rng() % 2) s += "e" + std::to_string(static_cast<int>(rng() % 640) - 330);
    const double want = std::strtod(s.c_str(), nullptr);
    double v = 0.0;
    if (!std::isfinite(want)) {
      EXPECT_FALSE(parseFiniteDouble(s, v)) << s;
      continue;
    }
    ASSERT_TRUE(parseFiniteDouble(s, v)) << s;
    ASSERT_EQ(std::memcmp(&v, &want, sizeof v), 0) << s;
  }
}

TEST(parseLeadingNumber, SameLengthAndBitsAsStrtodAtTheExactPathsEdges) {
  // Plain decimals of up to 15 digits take one exact division; one digit
  // more, an exponent or a digit run past 2^53 goes the general way. Both
  // sides of each edge give strtod's bits and end where strtod ends.
  const char* const cases[] = {
      "-0.000",
      "-0",
      "+0.",
      "-.0",
      "5.",
      "-5.x",
      ".5",
      "123456789012345",   // 15 digits
      "1234567890123456",  // 16
      "9007199254740993",  // 2^53 + 1
      "99999999999999999999999",
      "0.123456789012345",
      "0.1234567890123456",
      "1.23456789012345",
      "12345678.9012345",
      "0.000000000000001",
      "0.0000000000000001",
      "000000000000000000012.5",
      "-999.999",
      "8.3e2",
      "1.5e",
      "1.5E-2 ",
      "2.675 9",
      "0.1",
      "0.3",
      "-1234.567,",
      "  12.345",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    char* end = nullptr;
    const double want = std::strtod(c, &end);
    double v = 0.0;
    const std::size_t length = parseLeadingNumber(c, v);
    if (c[0] == ' ') {  // a blank is no number's start here, as strtod takes it
      EXPECT_EQ(length, 0u);
      continue;
    }
    ASSERT_EQ(length, static_cast<std::size_t>(end - c));
    EXPECT_EQ(std::memcmp(&v, &want, sizeof v), 0);
  }
}

TEST(parseLeadingNumber, SameLengthAndBitsAsStrtodWithTextAfterTheNumber) {
  // Short numbers followed by what a line holds after them (a separator,
  // the next number, a second point, an exponent), so that the number ends
  // inside the eight bytes looked at together, or just past them.
  std::mt19937_64 rng(4);
  const std::string after = " \t,;:/-+.eE0123456789";
  for (int i = 0; i < 200000; ++i) {
    std::string s;
    const int sign = static_cast<int>(rng() % 4);
    if (sign == 1) s += '-';
    if (sign == 2) s += '+';
    const int digits = static_cast<int>(rng() % 10);
    const int point = digits == 0 ? 0 : static_cast<int>(rng() % (digits + 2));
    for (int d = 0; d < digits; ++d) {
      if (d == point - 1) s += '.';
      s += static_cast<char>('0' + rng() % 10);
    }
    if (point == digits + 1) s += '.';
    const int tail = static_cast<int>(rng() % 10);
    for (int k = 0; k < tail; ++k) s += after[rng() % after.size()];
    char* end = nullptr;
    const double want = std::strtod(s.c_str(), &end);
    double v = 0.0;
    const std::size_t length = parseLeadingNumber(s, v);
    // strtod takes "+-1" after its sign as no number at all, as here; it
    // passes over leading blanks, which begin no number here; a value
    // beyond a double's range is no number here.
    if (end == s.c_str() || s[0] == ' ' || s[0] == '\t' || !std::isfinite(want)) {
      ASSERT_EQ(length, 0u) << s;
      continue;
    }
    ASSERT_EQ(length, static_cast<std::size_t>(end - s.c_str())) << s;
    ASSERT_EQ(std::memcmp(&v, &want, sizeof v), 0) << s;
  }
}

TEST(parseLeadingNumber, LengthOfTheNumberAtTheStart) {
  struct Case {
    const char* text;
    std::size_t length;
    double value;
  } cases[] = {
      {"12.5 3", 4, 12.5},     // ends at a blank
      {"-1.5e2x", 6, -150.0},  // exponent taken, the rest not
      {"+7,", 2, 7.0},         // a leading '+'
      {"1e", 1, 1.0},          // an exponent without digits is no exponent
      {"abc", 0, 0.0},        {"+-1", 0, 0.0},       {"-", 0, 0.0},     {"inf", 0, 0.0},
      {"nan", 0, 0.0},        {"-infinity", 0, 0.0}, {"1e400", 0, 0.0},  // not finite
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    double v = 0.0;
    EXPECT_EQ(parseLeadingNumber(c.text, v), c.length);
    if (c.length > 0) {
      EXPECT_EQ(v, c.value);
    }
  }
}

TEST(parsePaddedNumber, SameAsTheTrimmedField) {
  const char* const cases[] = {
      "  12.345", " -1.500\t", "-999.999", "\r1.0\r",  "   5.   ", "  1 2   ", "        ",
      "",         "  1e    ",  "  1e2   ", "  +-1   ", "12.345x ", "x12.345 ", " 1.0.0  ",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    double padded = -7.0, trimmed = -7.0;
    const bool ok = parseFiniteDouble(trimBlanks(c), trimmed);
    EXPECT_EQ(parsePaddedNumber(c, padded), ok);
    EXPECT_EQ(std::memcmp(&padded, &trimmed, sizeof padded), 0);
  }
}

TEST(parsePaddedNumber, EightColumnFieldsSameAsTheTrimmedField) {
  // Fields of the common fixed-column form (blanks, sign, digits, one point)
  // read at once, and near misses that must go the general way or fail:
  // a byte changed, a second point, a trailing blank, a '+', a tab.
  std::mt19937_64 rng(3);
  const std::string odd = " -+.e\t\r0x";
  for (int i = 0; i < 200000; ++i) {
    std::string f(8, ' ');
    const std::size_t blanks = rng() % 8;
    std::size_t at = blanks;
    if (rng() % 2 && at < 8) f[at++] = '-';
    for (std::size_t k = at; k < 8; ++k) f[k] = static_cast<char>('0' + rng() % 10);
    if (at < 8 && rng() % 8 != 0) f[at + rng() % (8 - at)] = '.';
    if (rng() % 3 == 0) f[rng() % 8] = odd[rng() % odd.size()];
    double padded = -7.0, trimmed = -7.0;
    const bool ok = parseFiniteDouble(trimBlanks(f), trimmed);
    ASSERT_EQ(parsePaddedNumber(f, padded), ok) << '"' << f << '"';
    ASSERT_EQ(std::memcmp(&padded, &trimmed, sizeof padded), 0) << '"' << f << '"';
  }
}

TEST(leadingInteger, ReadsLikeStrtol) {
  EXPECT_EQ(leadingInteger("  42 "), 42);
  EXPECT_EQ(leadingInteger(" -7A"), -7);
  EXPECT_EQ(leadingInteger("A123"), 0);
  EXPECT_EQ(leadingInteger(""), 0);
}

}  // namespace

namespace {

TEST(parseWholeNumber, DigitsWithinTheBoundsOnly) {
  struct Case {
    const char* text;
    long long low, high;
    std::optional<long long> value;
  } cases[] = {
      {"7", 1, 10, 7},
      {"007", 1, 10, 7},
      {"10", 1, 10, 10},
      {"0", 1, 10, {}},
      {"11", 1, 10, {}},
      {"", 1, 10, {}},
      {" 5", 1, 10, {}},
      {"+5", 1, 10, {}},
      {"-5", -10, 10, {}},
      {"5 ", 1, 10, {}},
      {"5x", 1, 10, {}},
      {"1e3", 1, 5000, {}},
      {"99999999999999999999", 1, 4096, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseWholeNumber(c.text, c.low, c.high), c.value);
  }
}

}  // namespace
