// Which hits a run keeps, as its options choose them, shared by the scan and
// the merge of shard outputs so that both keep the same hits.
#ifndef TJ_SEARCH_HIT_SELECTION_H
#define TJ_SEARCH_HIT_SELECTION_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "argstr.h"
#include "hits.h"
#include "problem.h"

namespace tj {

/// The hits a run keeps: the best top, ranked by score (or by its
/// magnitude with byMagnitude), or with useMin every hit at or above min, in
/// file and window order. With useMaxE only the hits whose E-value (known
/// once every window is counted) is at most maxE: of the best top when
/// topGiven, else of every hit, ranked.
struct HitChoice {
  std::size_t top = 10;
  bool useMin = false;
  double min = 0.0;
  bool byMagnitude = false;
  bool topGiven = false;
  bool useMaxE = false;
  double maxE = 0.0;
};

/// Most hits a run that keeps every hit at or above -min, or every hit of
/// -maxe alone, holds until its end (a scan or a merge): about 200 bytes
/// each, 200 MB in all. The best top (-top) hold only their number.
constexpr std::size_t kMaxHeldHits = 1000000;

/// What a run that would hold more than kMaxHeldHits says.
Problem tooManyHits();

/// The choice of hits of TJSearch's options (-top, -min, -abs, -maxe).
HitChoice hitChoiceOf(const SearchSettings& s);

/// The options of a choice as words in one order ("-top 25 -abs",
/// "-min 0.2 -maxe 1"): what a shard records of its hits.
std::string hitChoiceWords(const HitChoice& c);

/// The choice that words written by hitChoiceWords give, other words
/// passed over; false when a value does not read.
bool parseHitChoiceWords(std::string_view words, HitChoice& c);

/// Hits kept in file and window order (-min).
inline bool inFileOrder(const HitChoice& c) {
  return c.useMin;
}

/// Every hit kept, ranked, until the E-value bar (-maxe without -top).
inline bool unboundedRanking(const HitChoice& c) {
  return !c.useMin && c.useMaxE && !c.topGiven;
}

/// The best top hits kept in a heap: neither of the two above.
inline bool bestTop(const HitChoice& c) {
  return !inFileOrder(c) && !unboundedRanking(c);
}

/// What a raw window score is compared with a bar by: the score, or its
/// magnitude.
inline double rankKey(const HitChoice& c, double score) {
  return c.byMagnitude ? std::fabs(score) : score;
}

/// The bar a raw window score must reach to be looked at closely: within
/// the rounding of -min, or of the worst hit of a full heap of the best
/// top. Windows below it fall short as they are; the bar only rises as
/// hits come.
double hitBar(const HitChoice& c, const TopHits& top);

/// The hits of a whole scan from what its parts kept: each item's hits
/// (in file and window order, or ranked without bound) in item order, or
/// the best of each worker's best. In the order they are printed.
std::vector<Hit> chosenHits(const HitChoice& c, std::vector<std::vector<Hit>> perItem,
                            std::vector<TopHits> perWorker,
                            const std::vector<std::string>& names);

/// Gives each hit its E-value over the windows of the whole run and drops
/// those above -maxe. A shard's best top are kept whole: its own count of
/// windows is only part of the run's, and the merge applies -maxe to the
/// best top of all.
void applyEvalues(const HitChoice& c, bool shard, std::uint64_t windows,
                  std::vector<Hit>& hits);

}  // namespace tj

#endif
