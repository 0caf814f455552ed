// Protein collections. Shards are contiguous parts of the expanded list, so
// that concatenating their threshold hits, or re-ranking their best hits by
// the scan's own rule, reproduces the unsharded run.
#include "collection.h"

#include <fcntl.h>     // for open
#include <sys/stat.h>  // for fstat
#include <unistd.h>    // for close
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>  // for strerror
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "hits.h"
#include "lines.h"
#include "numbers.h"
#include "scan_results.h"
#include "text_escape.h"
#include "tsv.h"

namespace tj {

namespace {

// Where a row of a shard output stands, for the messages.
struct Where {
  const std::string& file;
  long line;
};

// The places of the columns the merge reads, found by their names in the
// header; the other columns are carried along as they stand.
struct Columns {
  std::size_t count = 0;  // fields of every line
  std::size_t query = 0, protein = 0, chain = 0, model = 0, start = 0, end = 0, score = 0,
              pvalue = 0, evalue = 0;
  std::optional<std::size_t> rmsd;
};

// A result row: its line as it stands, and what it is ranked by (the score,
// or its magnitude), its protein's name and chain as the scan knew them
// (unescaped), its model and its window's start.
struct Row {
  double rank = 0.0;
  std::string protein;
  std::string chain;
  std::int64_t model = 0;
  std::int64_t start = 0;
  double pvalue = 0.0;
  int part = 0;      // the shard it comes from, when the shards record it
  std::string line;  // as it stands
};

// Longest line of a shard output: a row's names are paths, chain and
// residue labels, far below it.
constexpr std::size_t kMaxShardLine = std::size_t{64} << 10;

// A shard output open for reading, line by line: its lines are checked as
// they come, so that no line longer than kMaxShardLine is held whole.
struct ShardInput {
  int fd = -1;
  struct stat identity {};  // device and inode, for files given twice
  LineReader reader;
  ShardInput() = default;
  ShardInput(const ShardInput&) = delete;
  ShardInput& operator=(const ShardInput&) = delete;
  ~ShardInput() {
    if (fd >= 0) ::close(fd);
  }
};

Failure openShard(const std::string& file, ShardInput& in) {
  in.fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (in.fd < 0 || ::fstat(in.fd, &in.identity) != 0) {
    return sorryf("cannot open shard output %s: %s", file.c_str(), std::strerror(errno));
  }
  in.reader = makeFdLineReader(in.fd, std::size_t{1} << 16);
  in.reader.maxLine = kMaxShardLine;
  return std::nullopt;
}

// The next line of a shard, which must end in a newline; kEnd at the end.
Result<LineStatus> nextShardLine(const std::string& file, ShardInput& in,
                                 std::string_view& line) {
  const LineStatus status = nextLine(in.reader, line);
  if (status == LineStatus::kError) {
    if (in.reader.lineTooLong) {
      return sorryf("%s line %ld: longer than %zu KiB: no scan output has such a line",
                    file.c_str(), in.reader.lineNumber + 1, kMaxShardLine >> 10);
    }
    return sorryf("cannot read shard output %s: %s", file.c_str(),
                  std::strerror(in.reader.readErrno));
  }
  if (status == LineStatus::kLine && in.reader.unterminated) {
    return sorryf("%s line %ld: cut short (no newline at the end)", file.c_str(),
                  in.reader.lineNumber);
  }
  return status;
}

// Whether a row of score b may follow one of score a in the output of a
// scan that chose its hits so: ranked hits come best first (the ranking
// rule of every hit list), hits at or above -min in the order of the
// windows of each chain.
bool rowsInScanOrder(const HitChoice& choice, const Row& a, double aScore, const Row& b,
                     double bScore) {
  if (inFileOrder(choice)) {
    return a.protein != b.protein || a.chain != b.chain || a.model != b.model ||
           a.start <= b.start;
  }
  return !rankedBefore(
      HitKey{rankKey(choice, bScore), b.protein, b.chain, b.model, b.start},
      HitKey{rankKey(choice, aScore), a.protein, a.chain, a.model, a.start});
}

// The shard options of one scan, as the first shard read recorded them (or
// did not): every other shard must say the same.
struct ScanOfShards {
  std::string file;  // the first shard
  bool recorded = false;
  ShardRecord record;
  std::map<int, std::string> parts;  // shard number -> its file
};

// Why the merge's own choice of hits cannot give the result of one run of
// the shards' choice (empty when it can): the shards must hold every hit
// the merge keeps. Ranked by the same rule; -min no lower than the
// shards'; the best top no more than theirs; -maxe alone, or with -min, no
// higher than theirs (a shard applies it with its own windows, fewer than
// the run's, so it keeps more, never fewer).
std::string mergeMisfit(const HitChoice& merge, const HitChoice& shards) {
  if (merge.byMagnitude != shards.byMagnitude) return "they rank otherwise (-abs)";
  const bool maxeKept = !shards.useMaxE || (merge.useMaxE && merge.maxE <= shards.maxE);
  if (inFileOrder(shards)) {
    if (!inFileOrder(merge) || merge.min < shards.min || !maxeKept)
      return "it would keep hits they did not";
    return "";
  }
  if (inFileOrder(merge)) return "it would keep hits they did not";
  if (unboundedRanking(shards)) {
    return maxeKept ? "" : "it would keep hits they did not";
  }
  if (unboundedRanking(merge) || merge.top > shards.top)
    return "it would keep more hits than they did";
  return "";
}

// Checks a shard's record (or its lack of one) against the first shard's,
// and the first record against the merge's own choice of hits.
Failure checkSameScan(ScanOfShards& scan, const std::string& file, bool recorded,
                      const ShardRecord& record, const MergeSettings& settings) {
  if (scan.file.empty()) {
    scan.file = file;
    scan.recorded = recorded;
    scan.record = record;
    HitChoice shards;
    if (recorded && !parseHitChoiceWords(record.options, shards)) {
      return sorryf("%s line 2: not a whole options line: %s", file.c_str(),
                    quotedValue(record.options).c_str());
    }
    const std::string misfit = recorded ? mergeMisfit(settings, shards) : "";
    if (!misfit.empty()) {
      const std::string words = hitChoiceWords(settings);
      return sorryf(
          "-merge %s cannot give the result of shards made with %s (%s): %s; merge "
          "with the shards' options",
          words.c_str(), hitChoiceWords(shards).c_str(), file.c_str(), misfit.c_str());
    }
  } else if (recorded != scan.recorded) {
    const std::string& with = recorded ? file : scan.file;
    const std::string& without = recorded ? scan.file : file;
    return sorryf(
        "shard outputs %s and %s are not of one scan: %s records the options of its "
        "scan and %s none (a shard of an earlier TJSearch, or no shard)",
        scan.file.c_str(), file.c_str(), with.c_str(), without.c_str());
  } else if (recorded && record.options != scan.record.options) {
    return sorryf(
        "shard outputs %s and %s are not of one scan: %s was made with %s, %s with %s",
        scan.file.c_str(), file.c_str(), scan.file.c_str(), scan.record.options.c_str(),
        file.c_str(), record.options.c_str());
  } else if (recorded && !record.query.empty() && !scan.record.query.empty() &&
             record.query != scan.record.query) {
    return sorryf(
        "shard outputs %s and %s are not of one scan: their queries differ (points of "
        "fingerprint %s and %s), though they may have one name",
        scan.file.c_str(), file.c_str(), scan.record.query.c_str(), record.query.c_str());
  } else if (recorded && record.shards != scan.record.shards) {
    return sorryf(
        "shard outputs %s and %s are not of one scan: %s is shard %d/%d, %s shard %d/%d",
        scan.file.c_str(), file.c_str(), scan.file.c_str(), scan.record.shard,
        scan.record.shards, file.c_str(), record.shard, record.shards);
  }
  if (recorded) {
    const auto [at, isNew] = scan.parts.emplace(record.shard, file);
    if (!isNew) {
      return sorryf("shard outputs %s and %s are both shard %d/%d of the scan",
                    at->second.c_str(), file.c_str(), record.shard, record.shards);
    }
  }
  return std::nullopt;
}

// The columns of a scan output's header line.
Failure findColumns(std::string_view header, const std::string& file, Columns& columns) {
  const std::vector<std::string_view> names = splitTsv(header);
  columns.count = names.size();
  struct Wanted {
    const char* name;
    std::size_t* place;
  };
  std::size_t rmsd = 0;
  const Wanted wanted[] = {
      {"query", &columns.query},        {"protein", &columns.protein},
      {"chain", &columns.chain},        {"model", &columns.model},
      {"window_start", &columns.start}, {"window_end", &columns.end},
      {"tjscore", &columns.score},      {"pvalue", &columns.pvalue},
      {"evalue", &columns.evalue},      {"rmsd", &rmsd}};
  for (const Wanted& w : wanted) {
    const auto found = std::find(names.begin(), names.end(), w.name);
    if (found == names.end()) {
      if (w.place == &rmsd) continue;  // a scan without -rmsd
      return sorryf("%s line 1: not a scan output header (no %s column)", file.c_str(),
                    w.name);
    }
    if (std::find(found + 1, names.end(), w.name) != names.end()) {
      return sorryf("%s line 1: column %s appears twice", file.c_str(), w.name);
    }
    *w.place = static_cast<std::size_t>(found - names.begin());
    if (w.place == &rmsd) columns.rmsd = rmsd;
  }
  return std::nullopt;
}

// A window bound as the scan prints it: a whole number from 1 up (and small
// enough to be held exactly).
bool parseWindowBound(std::string_view text, std::int64_t& out) {
  double value = 0.0;
  if (!parseFiniteDouble(text, value) || value < 1.0 || value != std::floor(value) ||
      value > 9007199254740992.0) {
    return false;
  }
  out = static_cast<std::int64_t>(value);
  return true;
}

// Checks a result row against what a scan can print and fills in its score,
// raw protein name and window start.
Failure checkRow(const std::vector<std::string_view>& fields, const Columns& columns,
                 const Where& where, Row& row) {
  const char* file = where.file.c_str();
  if (fields.size() != columns.count) {
    return sorryf("%s line %ld: %zu fields where the header has %zu", file, where.line,
                  fields.size(), columns.count);
  }
  const std::string_view first = fields[columns.start];
  const std::string_view last = fields[columns.end];
  std::int64_t end = 0;
  if (!parseWindowBound(first, row.start)) {
    return sorryf("%s line %ld: window_start is not a whole number from 1 up: %s", file,
                  where.line, quotedValue(first).c_str());
  }
  if (!parseWindowBound(last, end)) {
    return sorryf("%s line %ld: window_end is not a whole number from 1 up: %s", file,
                  where.line, quotedValue(last).c_str());
  }
  if (end < row.start) {
    return sorryf("%s line %ld: window_end %s is before window_start %s", file,
                  where.line, shownText(last).c_str(), shownText(first).c_str());
  }
  const std::string_view score = fields[columns.score];
  if (!parseFiniteDouble(score, row.rank)) {
    return sorryf("%s line %ld: tjscore is not a finite number: %s", file, where.line,
                  quotedValue(score).c_str());
  }
  if (row.rank < -1.0 || row.rank > 1.0) {
    return sorryf("%s line %ld: tjscore %s is outside [-1, 1]", file, where.line,
                  shownText(score).c_str());
  }
  if (columns.rmsd) {
    const std::string_view text = fields[*columns.rmsd];
    double rmsd = 0.0;
    if (!parseFiniteDouble(text, rmsd)) {
      return sorryf("%s line %ld: rmsd is not a finite number: %s", file, where.line,
                    quotedValue(text).c_str());
    }
    if (rmsd < 0.0) {
      return sorryf("%s line %ld: rmsd %s is negative", file, where.line,
                    shownText(text).c_str());
    }
  }
  const std::string_view p = fields[columns.pvalue];
  if (!parseFiniteDouble(p, row.pvalue) || row.pvalue < 0.0 || row.pvalue > 1.0) {
    return sorryf("%s line %ld: pvalue is not a probability: %s", file, where.line,
                  quotedValue(p).c_str());
  }
  const std::string_view model = fields[columns.model];
  if (!parseModelText(model, row.model)) {
    return sorryf("%s line %ld: model is neither a model number nor -: %s", file,
                  where.line, quotedValue(model).c_str());
  }
  row.protein = tsvUnescape(fields[columns.protein]);
  row.chain = tsvUnescape(fields[columns.chain]);
  return std::nullopt;
}

// One line and its newline, byte for byte.
void writeLine(std::FILE* out, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), out);
  std::fputc('\n', out);
}

}  // namespace

std::pair<std::size_t, std::size_t> shardRange(std::size_t total, int k, int n) {
  const auto part = [&](int i) {
    return static_cast<std::size_t>(static_cast<unsigned long long>(total) *
                                    static_cast<unsigned>(i) / static_cast<unsigned>(n));
  };
  return {part(k - 1), part(k)};
}

Failure mergeShards(const std::vector<std::string>& files, const MergeSettings& settings,
                    std::FILE* out, std::FILE* warnings) {
  // Everything is read and checked before anything is written, so that a
  // bad shard leaves the output empty instead of half merged.
  std::map<std::pair<dev_t, ino_t>, std::string> seen;  // file identity -> name
  std::string header;
  std::string headerFile;  // the shard whose header the others must repeat
  Columns columns;
  std::string query;  // the query of the first row, escaped as printed
  std::string queryFile;
  ScanOfShards scan;
  std::vector<Row> rows;
  const bool ranked = !settings.useMin;
  // The best top of what has been read are all a ranked merge needs: the
  // rows are cut back to them whenever twice as many are held.
  const auto cutToTop = [&] {
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
      return rankedBefore(HitKey{a.rank, a.protein, a.chain, a.model, a.start},
                          HitKey{b.rank, b.protein, b.chain, b.model, b.start});
    });
    if (bestTop(settings) && rows.size() > settings.top) rows.resize(settings.top);
  };
  std::uint64_t windowsScored = 0;
  if (files.empty()) return sorry("-merge names no shard output to combine");
  for (const auto& file : files) {
    ShardInput in;
    if (Failure failed = openShard(file, in)) return failed;
    const auto [at, isNew] =
        seen.emplace(std::pair(in.identity.st_dev, in.identity.st_ino), file);
    if (!isNew) {
      return sorryf("shard output %s is given twice (also as %s)", at->second.c_str(),
                    file.c_str());
    }
    std::string_view line;
    Result<LineStatus> got = nextShardLine(file, in, line);
    if (!got.ok()) return got.problem;
    // A scan writes its header and the windows line even when it finds
    // nothing: an empty file is no shard's whole output (a failed or killed
    // run, /dev/null), and its windows would be missing from every E-value.
    if (got.value == LineStatus::kEnd) {
      return sorryf(
          "shard output %s is empty: no scan output (which has a header and "
          "a windows line)",
          file.c_str());
    }
    if (headerFile.empty()) {
      if (Failure failed = findColumns(line, file, columns)) return failed;
      header = line;
      headerFile = file;
    } else if (line != header) {
      return sorryf("%s: header differs from %s's", file.c_str(), headerFile.c_str());
    }
    bool recorded = false;  // the line after the header records the shard's run
    ShardRecord record;
    HitChoice shardChoice;  // how a recorded shard chose its hits
    long closedAt = 0;      // the closing line with the windows scored, once read
    std::uint64_t windows = 0;
    std::uint64_t rowsOfFile = 0;
    // The CRC-32 of the bytes read so far, which a shard's checksum line
    // must give; the checksum line, once read.
    uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(line.data()),
                      static_cast<uInt>(line.size()));
    crc = crc32(crc, reinterpret_cast<const Bytef*>("\n"), 1);
    long checkedAt = 0;
    Row previous;  // the row before, and its score, for the order of the rows
    double previousScore = 0.0;
    for (;;) {
      got = nextShardLine(file, in, line);
      if (!got.ok()) return got.problem;
      if (got.value == LineStatus::kEnd) break;
      const long number = in.reader.lineNumber;
      if (checkedAt > 0) {
        return sorryf("%s line %ld: the checksum line is not the last", file.c_str(),
                      checkedAt);
      }
      if (closedAt > 0) {
        std::uint32_t given = 0;
        if (recorded && parseChecksumLine(line, given)) {
          if (given != static_cast<std::uint32_t>(crc)) {
            return sorryf(
                "%s line %ld: the checksum does not match the bytes before it: the shard "
                "was cut, joined or edited after its run; make it again",
                file.c_str(), number);
          }
          checkedAt = number;
          continue;
        }
        return sorryf("%s line %ld: the windows line is not the last", file.c_str(),
                      closedAt);
      }
      crc = crc32(crc, reinterpret_cast<const Bytef*>(line.data()),
                  static_cast<uInt>(line.size()));
      crc = crc32(crc, reinterpret_cast<const Bytef*>("\n"), 1);
      if (parseWindowsLine(line, windows)) {
        windowsScored += windows;
        closedAt = number;
        continue;
      }
      if (number == 2 && isShardLine(line)) {
        if (!parseShardLine(line, record) ||
            !parseHitChoiceWords(record.options, shardChoice)) {
          return sorryf("%s line 2: not a whole options line: %s", file.c_str(),
                        quotedValue(line).c_str());
        }
        recorded = true;
        continue;
      }
      const std::vector<std::string_view> fields = splitTsv(line);
      const Where where{file, number};
      Row row;
      if (Failure failed = checkRow(fields, columns, where, row)) return failed;
      const std::string_view rowQuery = fields[columns.query];
      if (queryFile.empty()) {
        query = rowQuery;
        queryFile = file;
      } else if (rowQuery != query) {
        return sorryf("%s line %ld: query %s differs from %s of %s", file.c_str(), number,
                      shownText(rowQuery).c_str(), shownText(query).c_str(),
                      queryFile.c_str());
      }
      // The rows of a shard come in the order its scan wrote them in.
      const double score = row.rank;
      if (recorded && rowsOfFile > 0 &&
          !rowsInScanOrder(shardChoice, previous, previousScore, row, score)) {
        return sorryf(
            "%s line %ld: the row is out of the order the scan writes its rows in",
            file.c_str(), number);
      }
      ++rowsOfFile;
      previous = row;
      previousScore = score;
      row.rank = rankKey(settings, row.rank);
      if (inFileOrder(settings) && row.rank < settings.min) continue;
      row.line = line;
      row.part = recorded ? record.shard : 0;
      rows.push_back(std::move(row));
      if (!bestTop(settings) && rows.size() > kMaxHeldHits) return tooManyHits();
      if (bestTop(settings) && rows.size() >= 2 * settings.top) cutToTop();
    }
    if (closedAt == 0) {
      return sorryf("%s: no closing line with the windows scored (cut short?)",
                    file.c_str());
    }
    if (recorded && checkedAt == 0) {
      return sorryf(
          "%s: no checksum line after the windows line: the shard was cut short or made "
          "by an earlier TJSearch; make it again",
          file.c_str());
    }
    if (rowsOfFile > windows) {
      return sorryf("%s: %llu rows but %llu windows scored: each row is a window scored",
                    file.c_str(), static_cast<unsigned long long>(rowsOfFile),
                    static_cast<unsigned long long>(windows));
    }
    if (Failure failed = checkSameScan(scan, file, recorded, record, settings))
      return failed;
  }
  if (ranked) cutToTop();
  // Rows in file order come in shard order, whatever order the files were
  // named in (shard_10 sorts before shard_2 in a glob).
  if (!ranked && scan.recorded) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.part < b.part; });
  }
  if (warnings != nullptr && scan.recorded &&
      scan.parts.size() < static_cast<std::size_t>(scan.record.shards)) {
    std::string missing;
    std::size_t named = 0;
    const auto shards = static_cast<std::size_t>(scan.record.shards);
    for (int k = 1; k <= scan.record.shards && named < 10; ++k) {
      if (scan.parts.count(k) != 0) continue;
      missing += (named++ > 0 ? ", " : "") + std::to_string(k);
    }
    if (shards - scan.parts.size() > named) missing += ", ...";
    std::fprintf(warnings,
                 "Warning: %zu of the %zu shards are not merged (shard %s): the E-values "
                 "count the windows of the shards given only\n",
                 shards - scan.parts.size(), shards, missing.c_str());
  }
  writeLine(out, header);
  // Every hit's E-value is that of one run: its p-value times the windows
  // of all shards.
  for (auto& row : rows) {
    const double e = evalueOf(row.pvalue, windowsScored);
    if (settings.useMaxE && e > settings.maxE) continue;
    const std::vector<std::string_view> fields = splitTsv(row.line);
    std::string text;
    for (std::size_t k = 0; k < fields.size(); ++k) {
      if (k > 0) text += '\t';
      if (k == columns.evalue) {
        text += probabilityText(e);
      } else {
        text += fields[k];
      }
    }
    writeLine(out, text);
  }
  writeLine(out, windowsLine(windowsScored));
  return std::nullopt;
}

}  // namespace tj
