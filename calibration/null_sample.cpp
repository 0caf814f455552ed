// Segments of real entries and pairs of unrelated windows.
#include "null_sample.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "similarity.h"

namespace tj {

// Cuts segments into overlapping windows, draws scored pairs of them across groups, and carries
// the segments to and from a text file. windows and window share one numbering that runs through
// an entry's segments in order, so an index from 0 to below windows(e, n) names a window lying
// inside one segment. samplePairs and eligibleEntries use an entry for a length only when that
// count is above zero. segmentsText and readSegments must keep to the same line format.
std::int64_t windows(const Entry& e, std::int32_t n) {
  std::int64_t w = 0;
  for (const auto& s : e.segments) w += std::max(0, s.n() - n + 1);
  return w;
}

// k counts on through the segments: with 3 windows in the first and 4 in the second, k = 5 leaves
// 2 and gives the second segment's point 2, at xyz[6]. A k past the last window gives null. The
// pointer goes into the entry's own vector and lasts only while that is left unchanged.
const double* window(const Entry& e, std::int32_t n, std::int64_t k) {
  for (const auto& s : e.segments) {
    const std::int64_t here = std::max(0, s.n() - n + 1);
    if (k < here) return &s.xyz[3 * static_cast<std::size_t>(k)];
    k -= here;
  }
  return nullptr;
}

std::vector<double> samplePairs(const std::vector<Entry>& entries, std::int32_t n,
                                std::size_t pairs, std::mt19937_64& rng) {
  std::map<std::string, std::vector<const Entry*>> byGroup;
  for (const auto& e : entries)
    if (windows(e, n) > 0) byGroup[e.group].push_back(&e);
  std::vector<const std::vector<const Entry*>*> groups;
  for (const auto& [name, members] : byGroup) groups.push_back(&members);
  std::vector<double> scores;
  // With a single group the loop below would draw ga == gb for ever.
  if (groups.size() < 2) return scores;
  scores.reserve(pairs);
  while (scores.size() < pairs) {
    const std::size_t ga = rng() % groups.size();
    const std::size_t gb = rng() % groups.size();
    if (ga == gb) continue;
    const Entry* a = (*groups[ga])[rng() % groups[ga]->size()];
    const Entry* b = (*groups[gb])[rng() % groups[gb]->size()];
    const double* x = window(*a, n, static_cast<std::int64_t>(rng() % windows(*a, n)));
    const double* y = window(*b, n, static_cast<std::int64_t>(rng() % windows(*b, n)));
    scores.push_back(shape_score(NTJ(x, y, n), x, y, n));
  }
  return scores;
}

std::size_t eligibleEntries(const std::vector<Entry>& entries, std::int32_t n) {
  std::size_t count = 0;
  for (const auto& e : entries) count += windows(e, n) > 0;
  return count;
}

std::string segmentsText(const std::vector<Entry>& entries) {
  std::string out =
      "# Alpha-carbon segments (written by calibration/calibrate_null):\n"
      "# '> group entry chain' before each segment, then x y z.\n";
  char line[96];
  for (const auto& e : entries) {
    for (const auto& s : e.segments) {
      // A blank chain id (old entries have one) is left out, so that the
      // line does not end in blanks; it reads back as the empty id.
      const bool blank = s.chain.find_first_not_of(' ') == std::string::npos;
      out += "> " + e.group + " " + e.name + (blank ? "" : " " + s.chain) + "\n";
      for (std::size_t l = 0; l < s.xyz.size(); l += 3) {
        std::snprintf(line, sizeof line, "%.3f %.3f %.3f\n", s.xyz[l], s.xyz[l + 1],
                      s.xyz[l + 2]);
        out += line;
      }
    }
  }
  return out;
}

Failure readSegments(const std::string& path, std::vector<Entry>& entries) {
  std::ifstream in(path);
  if (!in) return sorryf("cannot open %s", path.c_str());
  std::string line;
  long number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    if (line[0] == '>') {
      std::string mark, group, name, chain;
      words >> mark >> group >> name >> chain;
      // Only the last entry is compared, so the segments of one entry must follow each other in
      // the file; a name that returns later starts a second entry.
      if (entries.empty() || entries.back().name != name)
        entries.push_back({name, group, {}});
      entries.back().segments.push_back({chain, {}});
      continue;
    }
    double x = 0, y = 0, z = 0;
    // A header adds a segment along with its entry, so segments.back() exists for the points after
    // it.
    if (entries.empty() || !(words >> x >> y >> z))
      return sorryf("%s line %ld: not a point", path.c_str(), number);
    entries.back().segments.back().xyz.insert(entries.back().segments.back().xyz.end(),
                                              {x, y, z});
  }
  return std::nullopt;
}

}  // namespace tj
