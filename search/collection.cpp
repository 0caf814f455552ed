// Protein collections. Shards are contiguous parts of the expanded list, so
// that concatenating their threshold hits, or re-ranking their best hits,
// reproduces the unsharded run.
#include "collection.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>  // for strerror
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "numbers.h"

namespace tj {

namespace fs = std::filesystem;

namespace {

// Structure and coordinate files, plain or gzip-compressed.
bool isScannable(const std::string& name) {
  std::string lower;
  for (const char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  std::string_view n = lower;
  if (n.size() > 3 && n.substr(n.size() - 3) == ".gz") n.remove_suffix(3);
  for (const std::string_view ext : {".pdb", ".ent", ".cif", ".mmcif", ".xyz"}) {
    if (n.size() > ext.size() && n.substr(n.size() - ext.size()) == ext) return true;
  }
  return false;
}

std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', pos);
    fields.push_back(
        line.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos));
    if (tab == std::string::npos) return fields;
    pos = tab + 1;
  }
}

// Rank (score or its magnitude), protein and window start of a result row.
struct Row {
  double score = 0.0;
  std::string protein;
  long start = 0;
  std::string line;
};

}  // namespace

Failure expandProteins(const std::vector<std::string>& names, const std::string& listFile,
                       std::vector<std::string>& proteins) {
  for (const auto& name : names) {
    std::error_code ec;
    if (name != "-" && fs::is_directory(name, ec)) {
      std::vector<std::string> found;
      for (fs::directory_iterator it(name, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && isScannable(it->path().filename().string())) {
          found.push_back(it->path().string());
        }
      }
      if (ec) {
        return sorryf("cannot list folder %s: %s", name.c_str(), ec.message().c_str());
      }
      std::sort(found.begin(), found.end());
      proteins.insert(proteins.end(), found.begin(), found.end());
    } else {
      proteins.push_back(name);
    }
  }
  if (!listFile.empty()) {
    std::ifstream list(listFile);
    if (!list) {
      return sorryf("cannot open protein list %s: %s", listFile.c_str(),
                    std::strerror(errno));
    }
    std::string line;
    while (std::getline(list, line)) {
      const std::string_view path = trimBlanks(line);
      if (path.empty() || path[0] == '#') continue;
      proteins.emplace_back(path);
    }
    if (list.bad()) {
      return sorryf("cannot read protein list %s", listFile.c_str());
    }
  }
  return std::nullopt;
}

std::pair<std::size_t, std::size_t> shardRange(std::size_t total, int k, int n) {
  const auto part = [&](int i) {
    return static_cast<std::size_t>(static_cast<unsigned long long>(total) *
                                    static_cast<unsigned>(i) / static_cast<unsigned>(n));
  };
  return {part(k - 1), part(k)};
}

Failure mergeShards(const std::vector<std::string>& files, const MergeSettings& settings,
                    std::FILE* out) {
  const std::size_t top = settings.top;
  const bool useMin = settings.useMin;
  const double min = settings.min;
  const bool byMagnitude = settings.byMagnitude;
  std::string header;
  std::vector<Row> rows;
  for (const auto& file : files) {
    std::ifstream in(file);
    if (!in) {
      return sorryf("cannot open shard output %s: %s", file.c_str(),
                    std::strerror(errno));
    }
    std::string line;
    if (!std::getline(in, line)) continue;  // an empty shard: nothing found
    if (header.empty()) header = line;
    if (line != header || line.rfind("query\t", 0) != 0) {
      return sorryf("%s is not a scan output like the others", file.c_str());
    }
    long number = 1;
    while (std::getline(in, line)) {
      ++number;
      const std::vector<std::string> f = splitTabs(line);
      Row row;
      char* end = nullptr;
      if (f.size() >= 8) {
        row.score = std::strtod(f[7].c_str(), &end);
        if (byMagnitude) row.score = std::fabs(row.score);
        row.start = std::strtol(f[3].c_str(), nullptr, 10);
      }
      if (f.size() < 8 || end == f[7].c_str()) {
        return sorryf("%s line %ld: not a scan result row", file.c_str(), number);
      }
      row.protein = f[1];
      row.line = line;
      if (!useMin || row.score >= min) rows.push_back(std::move(row));
    }
    if (in.bad()) {
      return sorryf("cannot read shard output %s", file.c_str());
    }
  }
  if (!useMin) {
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
      if (a.score != b.score) return a.score > b.score;
      if (a.protein != b.protein) return a.protein < b.protein;
      return a.start < b.start;
    });
    if (rows.size() > top) rows.resize(top);
  }
  if (!header.empty()) std::fprintf(out, "%s\n", header.c_str());
  for (const auto& row : rows) std::fprintf(out, "%s\n", row.line.c_str());
  return std::nullopt;
}

}  // namespace tj
