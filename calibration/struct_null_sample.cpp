// Unrelated proteins paired by structural alignment.
#include "struct_null_sample.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <string>

#include "pair_score.h"
#include "structural_alignment.h"

namespace tj {

namespace {

// The longest unbroken segment of an entry, in points.
std::int32_t longest(const Entry& e) {
  std::int32_t most = 0;
  for (const auto& s : e.segments) most = std::max(most, s.n());
  return most;
}

// A stretch of n points of an entry at a uniform place among all its
// stretches of n points (segments of fewer points hold none).
const double* stretchOf(const Entry& e, std::int32_t n, std::mt19937_64& rng) {
  return window(
      e, n, static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(windows(e, n))));
}

}  // namespace

std::vector<AlignedScore> sampleAlignedPairs(const std::vector<Entry>& entries,
                                             std::size_t count, std::mt19937_64& rng) {
  std::vector<AlignedScore> out;
  out.reserve(count);
  std::uniform_real_distribution<double> logLength(std::log(kStructShortest),
                                                   std::log(kStructLongest + 1.0));
  std::uniform_real_distribution<double> logRatio(-std::log(kStructRatio),
                                                  std::log(kStructRatio));
  std::size_t tries = 0;
  while (out.size() < count) {
    if (++tries > 100 * count + 1000) break;  // too few entries for the lengths
    const auto n1 = std::clamp(static_cast<std::int32_t>(std::exp(logLength(rng))),
                               kStructShortest, kStructLongest);
    const auto n2 =
        std::clamp(static_cast<std::int32_t>(std::lround(n1 * std::exp(logRatio(rng)))),
                   kStructShortest, kStructLongest);
    // Groups with a segment that long, each with its entries that have one.
    std::map<std::string, std::vector<const Entry*>> withFirst, withSecond;
    for (const auto& e : entries) {
      if (longest(e) >= n1) withFirst[e.group].push_back(&e);
      if (longest(e) >= n2) withSecond[e.group].push_back(&e);
    }
    if (withFirst.empty() || withSecond.empty()) continue;
    auto ga = withFirst.begin();
    std::advance(ga, static_cast<std::ptrdiff_t>(rng() % withFirst.size()));
    auto gb = withSecond.begin();
    std::advance(gb, static_cast<std::ptrdiff_t>(rng() % withSecond.size()));
    if (ga->first == gb->first) continue;
    const Entry& a = *ga->second[rng() % ga->second.size()];
    const Entry& b = *gb->second[rng() % gb->second.size()];
    const double* x = stretchOf(a, n1, rng);
    const double* y = stretchOf(b, n2, rng);
    const StructuralAlignment found = alignStructures(x, n1, y, n2);
    std::vector<double> px, py;
    for (const auto& [i, j] : found.pairs) {
      px.insert(px.end(), x + 3 * i, x + 3 * i + 3);
      py.insert(py.end(), y + 3 * j, y + 3 * j + 3);
    }
    const auto n = static_cast<std::int32_t>(found.pairs.size());
    out.push_back({n, n >= 4 ? pairedScore(px.data(), py.data(), n)
                             : std::numeric_limits<double>::quiet_NaN()});
  }
  return out;
}

std::vector<double> scoresNear(const std::vector<AlignedScore>& samples, std::int32_t n,
                               double spread) {
  std::vector<double> out;
  for (const auto& s : samples) {
    if (s.pairs >= n / spread && s.pairs <= n * spread) out.push_back(s.score);
  }
  return out;
}

}  // namespace tj
