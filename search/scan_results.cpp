// Scan output fields shared by the scan and the merge.
#include "scan_results.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "hit_selection.h"
#include "tsv.h"

namespace tj {

namespace {

constexpr std::string_view kWindowsPrefix = "# windows scored\t";
constexpr std::string_view kShardPrefix = "# options\t";

// A whole number from 1 up, all of text.
bool parseCount(std::string_view text, int& out) {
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

ShardRecord shardRecordOf(const SearchSettings& s) {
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
  return ShardRecord{words, s.gShard, s.gShards, std::string("TJSearch ") + TJ_VERSION};
}

std::string shardLine(const ShardRecord& record) {
  return std::string(kShardPrefix) + record.options + "\tshard " +
         std::to_string(record.shard) + "/" + std::to_string(record.shards) + "\t" +
         record.program;
}

bool isShardLine(std::string_view line) {
  return line.substr(0, kShardPrefix.size()) == kShardPrefix;
}

bool parseShardLine(std::string_view line, ShardRecord& record) {
  if (!isShardLine(line)) return false;
  const std::vector<std::string_view> fields = splitTsv(line.substr(kShardPrefix.size()));
  if (fields.size() != 3 || fields[1].substr(0, 6) != "shard " || fields[2].empty()) {
    return false;
  }
  const std::string_view part = fields[1].substr(6);
  const std::size_t slash = part.find('/');
  if (slash == std::string_view::npos ||
      !parseCount(part.substr(0, slash), record.shard) ||
      !parseCount(part.substr(slash + 1), record.shards) ||
      record.shard > record.shards) {
    return false;
  }
  record.options = fields[0];
  record.program = fields[2];
  return true;
}

}  // namespace tj
