// Hit ranking and the best-N heap.
#include "hits.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tj {

// Ranks hits and keeps the best of them in a bounded heap. Sorting and heap steps all compare
// through hitBefore, which looks up protein names and leaves the order to rankedBefore.
// printedScore stands apart: it goes through text and back, so its result is the value a reader of
// the printed number gets.
double printedScore(double score) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%lf", score);
  return std::strtod(buf, nullptr);
}

bool rankedBefore(const HitKey& a, const HitKey& b) {
  if (a.rank != b.rank) return a.rank > b.rank;
  if (a.protein != b.protein) return a.protein < b.protein;
  if (a.chain != b.chain) return a.chain < b.chain;
  if (a.model != b.model) return a.model < b.model;
  return a.start < b.start;
}

bool hitBefore(const Hit& a, const Hit& b, const std::vector<std::string>& names) {
  return rankedBefore(HitKey{a.rank, names[a.protein], a.chain, a.model, a.start},
                      HitKey{b.rank, names[b.protein], b.chain, b.model, b.start});
}

bool keepsHit(const TopHits& top, const Hit& hit, const std::vector<std::string>& names) {
  if (top.capacity == 0) return false;
  return top.heap.size() < top.capacity || hitBefore(hit, top.heap.front(), names);
}

void offerHit(TopHits& top, Hit hit, const std::vector<std::string>& names) {
  // This also turns away every hit at capacity 0, where the heap would count as full and be popped
  // while empty.
  if (!keepsHit(top, hit, names)) return;
  // A heap whose front is the worst kept hit.
  const auto better = [&](const Hit& x, const Hit& y) { return hitBefore(x, y, names); };
  if (top.heap.size() == top.capacity) {
    // With capacity 2 and ranks 0.9 and 0.5 held, offering 0.7 drops 0.5.
    std::pop_heap(top.heap.begin(), top.heap.end(), better);
    top.heap.pop_back();
  }
  top.heap.push_back(std::move(hit));
  std::push_heap(top.heap.begin(), top.heap.end(), better);
}

std::vector<Hit> sortedHits(TopHits top, const std::vector<std::string>& names) {
  std::sort(top.heap.begin(), top.heap.end(),
            [&](const Hit& x, const Hit& y) { return hitBefore(x, y, names); });
  return top.heap;
}

}  // namespace tj
