// The hits a scan keeps, and their E-values.
#include "hit_selection.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <system_error>
#include <utility>

#include "numbers.h"
#include "scan_results.h"

namespace tj {

// Settles which hits a run keeps, in one of three ways: those over a minimum in file order, all of
// them ranked, or a bounded best top. hitBar gives the score worth a closer look while hits are
// still coming, chosenHits joins what the parts kept, and applyEvalues needs the final count of
// windows. The choice also turns into words and back, so it can travel with a shard's output.
HitChoice hitChoiceOf(const SearchSettings& s) {
  // The values fill HitChoice by position, so they must follow the order of its fields; two
  // swapped flags would still compile.
  return HitChoice{s.gTop, s.gUseMin, s.gMin, s.gAbs, s.gTopGiven, s.gUseMaxE, s.gMaxE};
}

namespace {

// A number as its shortest text that reads back to it (0.6, not
// 0.59999999999999998).
std::string shortestText(double value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::to_string(value);
}

}  // namespace

std::string hitChoiceWords(const HitChoice& c) {
  std::string words;
  if (c.useMin) {
    words = "-min " + shortestText(c.min);
  } else if (c.topGiven || !c.useMaxE) {
    // A default top is written too, as "-top 10", but -maxe alone gives no -top, so reading it
    // back leaves topGiven false and the ranking unbounded.
    words = "-top " + std::to_string(c.top);
  }
  if (c.useMaxE) words += (words.empty() ? "" : " ") + ("-maxe " + shortestText(c.maxE));
  if (c.byMagnitude) words += " -abs";
  return words;
}

bool parseHitChoiceWords(std::string_view words, HitChoice& c) {
  c = HitChoice{};
  std::vector<std::string_view> w;
  for (std::size_t at = 0; at < words.size();) {
    // After the last word find gives npos, which min cuts to the length; at then passes the end
    // and the loop stops.
    const std::size_t end = std::min(words.find(' ', at), words.size());
    w.push_back(words.substr(at, end - at));
    at = end + 1;
  }
  for (std::size_t k = 0; k < w.size(); ++k) {
    const bool valued = k + 1 < w.size();
    if (w[k] == "-abs") {
      c.byMagnitude = true;
    } else if (w[k] == "-top" && valued) {
      const auto n = parseWholeNumber(w[++k], 1, kMaxTop);
      if (!n) return false;
      c.top = static_cast<std::size_t>(*n);
      c.topGiven = true;
    } else if (w[k] == "-min" && valued) {
      c.useMin = parseFiniteDouble(w[++k], c.min);
      if (!c.useMin) return false;
    } else if (w[k] == "-maxe" && valued) {
      c.useMaxE = parseFiniteDouble(w[++k], c.maxE);
      if (!c.useMaxE) return false;
    } else {
      break;  // the words of the scan's other options, which come after
    }
  }
  return true;
}

Problem tooManyHits() {
  return sorryf(
      "more than %zu hits to hold: -min and -maxe keep every hit they pass until the "
      "end; raise -min, lower -maxe, or take the best with -top N",
      kMaxHeldHits);
}

double hitBar(const HitChoice& c, const TopHits& top) {
  // A raw 0.1999996 prints as 0.200000 and meets -min 0.2, so the bar sits lower, at 0.199999.
  double at = c.useMin ? c.min - kBarRounding : -HUGE_VAL;
  if (bestTop(c) && top.heap.size() == top.capacity) {
    at = std::max(at, top.heap.front().rank - kBarRounding);
  }
  return at;
}

std::vector<Hit> chosenHits(const HitChoice& c, std::vector<std::vector<Hit>> perItem,
                            std::vector<TopHits> perWorker,
                            const std::vector<std::string>& names) {
  std::vector<Hit> hits;
  if (!bestTop(c)) {
    for (std::vector<Hit>& item : perItem) {
      hits.insert(hits.end(), std::make_move_iterator(item.begin()),
                  std::make_move_iterator(item.end()));
    }
    if (unboundedRanking(c)) {
      std::sort(hits.begin(), hits.end(),
                [&](const Hit& x, const Hit& y) { return hitBefore(x, y, names); });
    }
    return hits;
  }
  // The best of each worker's best are the best of all.
  TopHits top;
  top.capacity = c.top;
  for (TopHits& worker : perWorker) {
    for (Hit& hit : worker.heap) offerHit(top, std::move(hit), names);
  }
  return sortedHits(std::move(top), names);
}

void applyEvalues(const HitChoice& c, bool shard, std::uint64_t windows,
                  std::vector<Hit>& hits) {
  // Otherwise a shard may drop hits by its own count: fewer windows never give a larger E-value,
  // so what fails here fails in the whole run. A p-value of 0.01 gives 2 over 200 windows and 10
  // over 1000.
  const bool barHere = c.useMaxE && !(shard && bestTop(c));
  for (Hit& hit : hits) hit.evalue = evalueOf(hit.pvalue, windows);
  if (barHere) {
    hits.erase(std::remove_if(hits.begin(), hits.end(),
                              [&](const Hit& hit) { return hit.evalue > c.maxE; }),
               hits.end());
  }
}

}  // namespace tj
