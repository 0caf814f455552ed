// Scan output fields shared by the scan and the merge.
#include "scan_results.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "hit_selection.h"
#include "trace_db_format.h"
#include "tsv.h"

namespace tj {

namespace {

// Writes the fields and special lines of a scan output and parses them back. Each prefix here
// serves both the writer and the parser of its line, so changing one changes both, and outputs
// written earlier no longer parse. Parsers answer with a bool and want the whole text to match;
// some store a number before a later check refuses it, so their output counts only after true.
constexpr std::string_view kWindowsPrefix = "# windows scored\t";
constexpr std::string_view kShardPrefix = "# options\t";
constexpr std::string_view kChecksumPrefix = "# checksum\t";
constexpr std::string_view kQueryPrefix = "query ";

// Padded with zeros to the eight digits parseHex8 insists on: 255 becomes 000000ff.
std::string hex8(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

// Eight lower-case hexadecimal digits, all of text.
bool parseHex8(std::string_view text, std::uint32_t& v) {
  // from_chars alone would also take upper-case digits or fewer of them; this test leaves one
  // spelling per value.
  if (text.size() != 8 || text.find_first_not_of("0123456789abcdef") != text.npos)
    return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + 8, v, 16);
  return error == std::errc() && end == text.data() + 8;
}

// A whole number from 1 up, all of text.
bool parseCount(std::string_view text, int& out) {
  // from_chars stops at the first character that is no digit, so the test on end refuses "3x"; a
  // number too large for int comes back as an error.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size() && !text.empty() &&
         out >= 1;
}

}  // namespace

std::string scanHeader(bool withRmsd) {
  return std::string(
             "query\tprotein\tchain\tmodel\twindow_start\twindow_end\tresidue_"
             "start\tresidue_end\ttjscore") +
         (withRmsd ? "\trmsd" : "") + "\tpvalue\tevalue";
}

// Moves the score half a last digit towards zero: 0.912346 becomes 0.9123455 and -0.5 becomes
// -0.4999995. The maximum keeps a score printed as zero from crossing to the other sign.
double hitPvalue(double printedScore, const QueryNull& null) {
  constexpr double kHalfLastDigit = 5e-7;  // of a score printed with six decimals
  const double least = std::copysign(
      std::max(0.0, std::fabs(printedScore) - kHalfLastDigit), printedScore);
  return printedProbability(queryPvalue(null, least));
}

// Takes the p-value already rounded for print, so a merge working from printed rows gets the same
// figure. The product is an expected count and may pass 1: 1e-6 over 2000000 windows is 2.
double evalueOf(double printedPvalue, std::uint64_t windows) {
  return printedProbability(printedPvalue * static_cast<double>(windows));
}

std::string modelText(int model) {
  return model != 0 ? std::to_string(model) : "-";
}

// Refuses "0", because modelText writes model 0 as "-".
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

// A count of 0 is valid, as from a shard that scored no window. The type is unsigned, so a minus
// sign is refused.
bool parseWindowsLine(std::string_view line, std::uint64_t& windows) {
  if (line.substr(0, kWindowsPrefix.size()) != kWindowsPrefix) return false;
  const std::string_view digits = line.substr(kWindowsPrefix.size());
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), windows);
  return error == std::errc() && end == digits.data() + digits.size() && !digits.empty();
}

// Shifts put the low byte first whatever the machine's byte order, so shards run on different
// machines agree. It compares bits, not values: 0.0 and -0.0 give different fingerprints.
std::string queryFingerprint(const std::vector<double>& xyz) {
  std::string bytes(8 * xyz.size(), '\0');
  for (std::size_t k = 0; k < xyz.size(); ++k) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &xyz[k], sizeof bits);
    for (int b = 0; b < 8; ++b) bytes[8 * k + b] = static_cast<char>(bits >> (8 * b));
  }
  return hex8(tracedb::checksum(bytes.data(), bytes.size()));
}

// The text has to come out identical for equal settings, so options are added in a fixed order, as
// in "-top 25 -breaks".
ShardRecord shardRecordOf(const SearchSettings& s, const std::vector<double>& query) {
  // The words in one order, whatever order the run was given them in.
  std::string words = hitChoiceWords(hitChoiceOf(s));
  const auto add = [&words](const std::string& word) {
    words += (words.empty() ? "" : " ") + word;
  };
  if (s.gBreaks) add("-breaks");
  if (s.gAllModels) add("-allmodels");
  if (s.gPDBxyz) add("-pdbxyz");
  if (!s.gProteinChains.empty()) {
    std::string chains;
    for (const std::string& chain : s.gProteinChains)
      chains += (chains.empty() ? "" : ",") + tsvField(chain);
    add("-pchain " + chains);
  }
  if (!s.gQueryChain.empty()) add("-qchain " + tsvField(s.gQueryChain));
  return ShardRecord{words, s.gShard, s.gShards, std::string("TJSearch ") + TJ_VERSION,
                     queryFingerprint(query)};
}

// Without a fingerprint the fourth field is left out, tab included, giving the three-field form
// parseShardLine also accepts.
std::string shardLine(const ShardRecord& record) {
  return std::string(kShardPrefix) + record.options + "\tshard " +
         std::to_string(record.shard) + "/" + std::to_string(record.shards) + "\t" +
         record.program +
         (record.query.empty() ? "" : "\t" + std::string(kQueryPrefix) + record.query);
}

std::string checksumLine(std::uint32_t crc) {
  return std::string(kChecksumPrefix) + hex8(crc);
}

bool isChecksumLine(std::string_view line) {
  return line.substr(0, kChecksumPrefix.size()) == kChecksumPrefix;
}

bool parseChecksumLine(std::string_view line, std::uint32_t& crc) {
  return isChecksumLine(line) && parseHex8(line.substr(kChecksumPrefix.size()), crc);
}

bool isShardLine(std::string_view line) {
  return line.substr(0, kShardPrefix.size()) == kShardPrefix;
}

// For "shard 1/3" the part after the word is "1/3", giving shard 1 of 3; "4/3" and "0/3" are
// refused.
bool parseShardLine(std::string_view line, ShardRecord& record) {
  if (!isShardLine(line)) return false;
  const std::vector<std::string_view> fields = splitTsv(line.substr(kShardPrefix.size()));
  // Records of earlier runs end with the program; later ones add the query.
  if ((fields.size() != 3 && fields.size() != 4) || fields[1].substr(0, 6) != "shard " ||
      fields[2].empty()) {
    return false;
  }
  // Parsed only to check its form; the record keeps the digits as text.
  std::uint32_t fingerprint = 0;
  if (fields.size() == 4 &&
      (fields[3].substr(0, kQueryPrefix.size()) != kQueryPrefix ||
       !parseHex8(fields[3].substr(kQueryPrefix.size()), fingerprint)))
    return false;
  const std::string_view part = fields[1].substr(6);
  const std::size_t slash = part.find('/');
  if (slash == std::string_view::npos ||
      !parseCount(part.substr(0, slash), record.shard) ||
      !parseCount(part.substr(slash + 1), record.shards) ||
      record.shard > record.shards) {
    return false;
  }
  // The text fields are set once every check has passed. They are copied here, since the views
  // point into line.
  record.options = fields[0];
  record.program = fields[2];
  record.query =
      fields.size() == 4 ? std::string(fields[3].substr(kQueryPrefix.size())) : "";
  return true;
}

}  // namespace tj
