// Protein collections. Shards are contiguous parts of the expanded list, so
// that concatenating their threshold hits, or re-ranking their best hits by
// the scan's own rule, reproduces the unsharded run.
#include "collection.h"

#include <sys/stat.h>  // for fstat

#include <algorithm>
#include <cerrno>
#include <climits>  // for INT_MAX
#include <cmath>
#include <cstdint>
#include <cstring>  // for strerror
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "hits.h"
#include "numbers.h"
#include "scan_results.h"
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
  std::vector<std::string> fields;  // the line's fields as they stand
};

// The length of a field for "%.*s".
int fieldWidth(std::string_view text) {
  return static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
}

// The whole content of a shard output and the identity (device and inode)
// of the file read.
Failure readShard(const std::string& file, std::string& content, struct stat& identity) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"),
                                                           &std::fclose);
  if (!in) {
    return sorryf("cannot open shard output %s: %s", file.c_str(), std::strerror(errno));
  }
  if (::fstat(::fileno(in.get()), &identity) != 0) {
    return sorryf("cannot open shard output %s: %s", file.c_str(), std::strerror(errno));
  }
  char block[1 << 16];
  for (;;) {
    const std::size_t got = std::fread(block, 1, sizeof block, in.get());
    content.append(block, got);
    if (got < sizeof block) break;
  }
  if (std::ferror(in.get())) {
    return sorryf("cannot read shard output %s: %s", file.c_str(), std::strerror(errno));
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
    return sorryf("%s line %ld: window_start is not a whole number from 1 up: \"%.*s\"",
                  file, where.line, fieldWidth(first), first.data());
  }
  if (!parseWindowBound(last, end)) {
    return sorryf("%s line %ld: window_end is not a whole number from 1 up: \"%.*s\"",
                  file, where.line, fieldWidth(last), last.data());
  }
  if (end < row.start) {
    return sorryf("%s line %ld: window_end %.*s is before window_start %.*s", file,
                  where.line, fieldWidth(last), last.data(), fieldWidth(first),
                  first.data());
  }
  const std::string_view score = fields[columns.score];
  if (!parseFiniteDouble(score, row.rank)) {
    return sorryf("%s line %ld: tjscore is not a finite number: \"%.*s\"", file,
                  where.line, fieldWidth(score), score.data());
  }
  if (row.rank < -1.0 || row.rank > 1.0) {
    return sorryf("%s line %ld: tjscore %.*s is outside [-1, 1]", file, where.line,
                  fieldWidth(score), score.data());
  }
  if (columns.rmsd) {
    const std::string_view text = fields[*columns.rmsd];
    double rmsd = 0.0;
    if (!parseFiniteDouble(text, rmsd)) {
      return sorryf("%s line %ld: rmsd is not a finite number: \"%.*s\"", file,
                    where.line, fieldWidth(text), text.data());
    }
    if (rmsd < 0.0) {
      return sorryf("%s line %ld: rmsd %.*s is negative", file, where.line,
                    fieldWidth(text), text.data());
    }
  }
  const std::string_view p = fields[columns.pvalue];
  if (!parseFiniteDouble(p, row.pvalue) || row.pvalue < 0.0 || row.pvalue > 1.0) {
    return sorryf("%s line %ld: pvalue is not a probability: \"%.*s\"", file, where.line,
                  fieldWidth(p), p.data());
  }
  const std::string_view model = fields[columns.model];
  if (!parseModelText(model, row.model)) {
    return sorryf("%s line %ld: model is neither a model number nor -: \"%.*s\"", file,
                  where.line, fieldWidth(model), model.data());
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
                    std::FILE* out) {
  // Everything is read and checked before anything is written, so that a
  // bad shard leaves the output empty instead of half merged.
  std::map<std::pair<dev_t, ino_t>, std::string> seen;  // file identity -> name
  std::string header;
  std::string headerFile;  // the shard whose header the others must repeat
  Columns columns;
  std::string query;  // the query of the first row, escaped as printed
  std::string queryFile;
  std::vector<Row> rows;
  std::uint64_t windowsScored = 0;
  if (files.empty()) return sorry("-merge names no shard output to combine");
  for (const auto& file : files) {
    std::string content;
    struct stat identity {};
    if (Failure failed = readShard(file, content, identity)) return failed;
    const auto [at, isNew] =
        seen.emplace(std::pair(identity.st_dev, identity.st_ino), file);
    if (!isNew) {
      return sorryf("shard output %s is given twice (also as %s)", at->second.c_str(),
                    file.c_str());
    }
    // A scan writes its header and the windows line even when it finds
    // nothing: an empty file is no shard's whole output (a failed or killed
    // run, /dev/null), and its windows would be missing from every E-value.
    if (content.empty()) {
      return sorryf(
          "shard output %s is empty: no scan output (which has a header and "
          "a windows line)",
          file.c_str());
    }
    if (content.back() != '\n') {
      const long last =
          1 + static_cast<long>(std::count(content.begin(), content.end(), '\n'));
      return sorryf("%s line %ld: cut short (no newline at the end)", file.c_str(), last);
    }
    std::string_view rest = content;
    const auto nextLine = [&rest] {
      const std::size_t nl = rest.find('\n');
      const std::string_view line = rest.substr(0, nl);
      rest.remove_prefix(nl + 1);
      return line;
    };
    const std::string_view firstLine = nextLine();
    if (headerFile.empty()) {
      if (Failure failed = findColumns(firstLine, file, columns)) return failed;
      header = firstLine;
      headerFile = file;
    } else if (firstLine != header) {
      return sorryf("%s: header differs from %s's", file.c_str(), headerFile.c_str());
    }
    bool closed = false;  // the closing line with the windows scored was read
    for (long number = 2; !rest.empty(); ++number) {
      const std::string_view line = nextLine();
      std::uint64_t count = 0;
      if (parseWindowsLine(line, count)) {
        if (!rest.empty()) {
          return sorryf("%s line %ld: the windows line is not the last", file.c_str(),
                        number);
        }
        windowsScored += count;
        closed = true;
        break;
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
        return sorryf("%s line %ld: query %.*s differs from %s of %s", file.c_str(),
                      number, fieldWidth(rowQuery), rowQuery.data(), query.c_str(),
                      queryFile.c_str());
      }
      row.rank = rankKey(settings, row.rank);
      if (inFileOrder(settings) && row.rank < settings.min) continue;
      row.fields.assign(fields.begin(), fields.end());
      rows.push_back(std::move(row));
    }
    if (!closed) {
      return sorryf("%s: no closing line with the windows scored (cut short?)",
                    file.c_str());
    }
  }
  if (!settings.useMin) {
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
      return rankedBefore(HitKey{a.rank, a.protein, a.chain, a.model, a.start},
                          HitKey{b.rank, b.protein, b.chain, b.model, b.start});
    });
    if (bestTop(settings) && rows.size() > settings.top) rows.resize(settings.top);
  }
  if (headerFile.empty()) return std::nullopt;
  writeLine(out, header);
  // Every hit's E-value is that of one run: its p-value times the windows
  // of all shards.
  for (auto& row : rows) {
    const double e = evalueOf(row.pvalue, windowsScored);
    if (settings.useMaxE && e > settings.maxE) continue;
    row.fields[columns.evalue] = probabilityText(e);
    std::string line;
    for (std::size_t k = 0; k < row.fields.size(); ++k)
      line += (k ? "\t" : "") + row.fields[k];
    writeLine(out, line);
  }
  writeLine(out, windowsLine(windowsScored));
  return std::nullopt;
}

}  // namespace tj
