// Scan output fields shared by the scan and the merge.
#include "scan_results.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tj {

namespace {

constexpr std::string_view kWindowsPrefix = "# windows scored\t";

}  // namespace

std::string scanHeader(bool withRmsd) {
  return std::string(
             "query\tprotein\tchain\tmodel\twindow_start\twindow_end\tresidue_"
             "start\tresidue_end\ttjscore") +
         (withRmsd ? "\trmsd" : "") + "\tpvalue\tevalue";
}

double hitPvalue(double printedScore, const QueryNull& null) {
  constexpr double kHalfLastDigit = 5e-7;  // of a score printed with six decimals
  const double least = std::copysign(
      std::max(0.0, std::fabs(printedScore) - kHalfLastDigit), printedScore);
  return printedProbability(queryPvalue(null, least));
}

double evalueOf(double printedPvalue, std::uint64_t windows) {
  return printedProbability(printedPvalue * static_cast<double>(windows));
}

std::string modelText(int model) {
  return model != 0 ? std::to_string(model) : "-";
}

bool parseModelText(std::string_view text, std::int64_t& model) {
  if (text == "-") {
    model = 0;
    return true;
  }
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), model);
  return error == std::errc() && end == text.data() + text.size() && !text.empty() &&
         model != 0;
}

std::string windowsLine(std::uint64_t windows) {
  return std::string(kWindowsPrefix) + std::to_string(windows);
}

bool parseWindowsLine(std::string_view line, std::uint64_t& windows) {
  if (line.substr(0, kWindowsPrefix.size()) != kWindowsPrefix) return false;
  const std::string_view digits = line.substr(kWindowsPrefix.size());
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), windows);
  return error == std::errc() && end == digits.data() + digits.size() && !digits.empty();
}

}  // namespace tj
