// A scan query's own null, fitted on the shipped background.
#include "query_null.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

#include "rmsd.h"
#include "scan_kernel.h"
#include "tail_fit.h"

namespace tj {

namespace {

// Fewest background scores beyond a knot for the query's tail to be fitted
// from there: some 3000 scores on a side carry the knots to a share of 0.01,
// where the shape of the query's tail already shows.
constexpr std::size_t kQueryTailScores = 25;

// A score that prints as 1.000000 or -1.000000: the window may be the
// query itself.
constexpr double kSameWindowScore = 1.0 - 5e-7;

}  // namespace

std::vector<double> backgroundScores(const std::vector<double>& query,
                                     const ScanBackground& background,
                                     std::vector<std::size_t>* proteinOf) {
  const auto m = static_cast<int>(query.size() / 3);
  std::vector<double> scores;
  if (m < kMinScanQuery) return scores;
  ScanQuery scan = makeScanQuery(query.data(), m);
  for (const BackgroundSegment& segment : background.segments) {
    const auto points = static_cast<std::int32_t>(segment.xyz.size() / 3);
    for (std::int32_t first = 0; first + m <= points; first += kScanBlock) {
      const std::int32_t count =
          std::min<std::int32_t>(kScanBlock, points - m + 1 - first);
      const std::size_t at = scores.size();
      scores.resize(at + static_cast<std::size_t>(count));
      scoreWindows(scan, segment.xyz.data(), first, count, scores.data() + at);
      if (proteinOf) proteinOf->resize(scores.size(), segment.protein);
    }
  }
  return scores;
}

QueryNull fitQueryNull(const std::vector<double>& query,
                       const ScanBackground& background) {
  const auto start = std::chrono::steady_clock::now();
  const auto m = static_cast<std::int32_t>(query.size() / 3);
  QueryNull null;
  null.points = m;
  std::vector<std::size_t> proteinOf;
  std::vector<double> scores = backgroundScores(query, background, &proteinOf);
  // The proteins the query is cut from: one of their windows is the query,
  // and none of their windows is unrelated to it.
  // A query mirrored from one of them (every x negated) is cut from it too.
  std::vector<double> mirror = query;
  for (std::size_t k = 0; k < mirror.size(); k += 3) mirror[k] = -mirror[k];
  std::vector<bool> own(background.proteins.size(), false);
  {
    std::size_t k = 0;
    for (const BackgroundSegment& segment : background.segments) {
      const auto points = static_cast<std::int32_t>(segment.xyz.size() / 3);
      for (std::int32_t w = 0; w + m <= points; ++w, ++k) {
        if (!(std::fabs(scores[k]) >= kSameWindowScore) || own[segment.protein]) continue;
        const double* window = &segment.xyz[3 * static_cast<std::size_t>(w)];
        const double* same = scores[k] > 0.0 ? query.data() : mirror.data();
        if (rmsd(same, window, m) <= kSameWindowRmsd) own[segment.protein] = true;
      }
    }
  }
  std::vector<double> kept;
  std::vector<bool> contributes(background.proteins.size(), false);
  kept.reserve(scores.size());
  for (std::size_t k = 0; k < scores.size(); ++k) {
    if (own[proteinOf[k]] || std::isnan(scores[k])) continue;
    kept.push_back(scores[k]);
    contributes[proteinOf[k]] = true;
  }
  for (std::size_t p = 0; p < own.size(); ++p)
    if (own[p]) null.leftOut.push_back(background.proteins[p]);
  null.windows = kept.size();
  null.proteins =
      static_cast<std::size_t>(std::count(contributes.begin(), contributes.end(), true));
  null.own = m >= kMinScanQuery && null.windows >= kMinBackgroundWindows;
  if (null.own) {
    // The row as fitNullRow fits it, from magnitudes sorted once and kept.
    std::vector<double>& up = null.upperMagnitudes;
    std::vector<double>& down = null.lowerMagnitudes;
    for (const double s : kept) (s >= 0.0 ? up : down).push_back(std::fabs(s));
    std::sort(up.begin(), up.end(), std::greater<>());
    std::sort(down.begin(), down.end(), std::greater<>());
    const auto total = static_cast<double>(kept.size());
    null.row.n = m;
    null.row.upper = fitSortedSide(up, static_cast<double>(up.size()) / total,
                                   kQueryTailScores, &null.upperTailScores);
    null.row.lower = fitSortedSide(down, static_cast<double>(down.size()) / total,
                                   kQueryTailScores, &null.lowerTailScores);
  } else {
    null.row = null_model_at(m);
  }
  null.milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
          .count();
  return null;
}

std::string queryNullSummary(const QueryNull& null) {
  char text[256];
  if (!null.own) {
    std::snprintf(text, sizeof text,
                  "Query null: %llu background windows of %d points, too few; the "
                  "null of the length serves (%.2f ms)",
                  static_cast<unsigned long long>(null.windows), null.points,
                  null.milliseconds);
    return text;
  }
  std::snprintf(text, sizeof text,
                "Query null: %llu background windows of %d points from %zu proteins "
                "scored and fitted in %.2f ms",
                static_cast<unsigned long long>(null.windows), null.points, null.proteins,
                null.milliseconds);
  std::string line = text;
  if (!null.leftOut.empty()) {
    line += "; left out as the query's own protein:";
    for (const std::string& name : null.leftOut) line += " " + name;
  }
  return line;
}

double queryPvalue(const QueryNull& null, double score) {
  if (null.points < kMinScanQuery) return std::isnan(score) ? score : 1.0;
  if (!null.own || std::isnan(score)) return row_pvalue(null.row, score);
  const bool upper = score >= 0.0;
  const double tail =
      sampledTail(upper ? null.row.upper : null.row.lower,
                  upper ? null.upperMagnitudes : null.lowerMagnitudes,
                  static_cast<std::size_t>(null.windows), std::fabs(score),
                  upper ? null.upperTailScores : null.lowerTailScores);
  return std::min(1.0, 2.0 * tail);
}

}  // namespace tj
