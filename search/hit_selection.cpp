// The hits a scan keeps, and their E-values.
#include "hit_selection.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "scan_results.h"

namespace tj {

HitChoice hitChoiceOf(const SearchSettings& s) {
  return HitChoice{s.gTop, s.gUseMin, s.gMin, s.gAbs, s.gTopGiven, s.gUseMaxE, s.gMaxE};
}

Problem tooManyHits() {
  return sorryf(
      "more than %zu hits to hold: -min and -maxe keep every hit they pass until the "
      "end; raise -min, lower -maxe, or take the best with -top N",
      kMaxHeldHits);
}

double hitBar(const HitChoice& c, const TopHits& top) {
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
  const bool barHere = c.useMaxE && !(shard && bestTop(c));
  for (Hit& hit : hits) hit.evalue = evalueOf(hit.pvalue, windows);
  if (barHere) {
    hits.erase(std::remove_if(hits.begin(), hits.end(),
                              [&](const Hit& hit) { return hit.evalue > c.maxE; }),
               hits.end());
  }
}

}  // namespace tj
