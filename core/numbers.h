// Strict conversion of text fields to numbers: a field is a number only when
// all of it is one, so that labels, cut-off columns and glued values are
// caught instead of being read as 0.0.
#ifndef TJ_CORE_NUMBERS_H
#define TJ_CORE_NUMBERS_H

#include <cstddef>
#include <optional>
#include <string_view>

namespace tj {

/// True when text is wholly one finite decimal number (an optional sign,
/// digits, point and exponent); the value goes to out.
bool parseFiniteDouble(std::string_view text, double& out);

/// True when field is one finite decimal number with only blanks, tabs and
/// carriage returns around it (a fixed-column field): what parseFiniteDouble
/// gives for trimBlanks(field), without the trimming.
bool parsePaddedNumber(std::string_view field, double& out);

/// The length of the finite decimal number (an optional sign, digits, point
/// and exponent) that text begins with, its value in out; 0 when text
/// begins with none. Its value is what parseFiniteDouble gives for those
/// characters.
std::size_t parseLeadingNumber(std::string_view text, double& out);

/// The value of text when all of it is decimal digits (no sign, no blank)
/// and the number lies from low to high; nothing otherwise.
std::optional<long long> parseWholeNumber(std::string_view text, long long low,
                                          long long high);

/// text with blanks, tabs and carriage returns removed from both ends.
std::string_view trimBlanks(std::string_view text);

/// Every integer leadingInteger gives lies strictly between -kIntegerBound and
/// kIntegerBound: longer digit runs saturate below it.
constexpr long kIntegerBound = 1000000000000000000L;

/// The leading integer of text after blanks, as strtol reads it; 0 if none.
long leadingInteger(std::string_view text);

}  // namespace tj

#endif
