// Hits of a scan and the one rule that ranks them, shared by the scan and
// the merge of shard outputs so that both give the same order.
#ifndef TJ_SEARCH_HITS_H
#define TJ_SEARCH_HITS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tj {

/// One hit: a window of one protein of the list, with what its row shows.
struct Hit {
  double score = 0.0;       // as printed: rounded to six decimals
  double rank = 0.0;        // what hits are ranked by: the score, or its magnitude
  std::size_t protein = 0;  // index in the protein list
  int model = 0;            // the model of the window's chain; 0 for coordinate text
  std::int32_t start = 0;   // first point of the window in its chain's trace, 0-based
  std::string chain = "-", first = "-", last = "-";  // residues at the window's ends
  double rmsd = 0.0;
  double pvalue = 1.0;  // calibrated, at the query's length, as printed
  double evalue = 0.0;  // pvalue times the windows scored in the whole run
};

/// What hits are ordered by: their rank, protein name, chain, model and
/// window start, taken from a hit of a scan or from a row of a shard output.
struct HitKey {
  double rank = 0.0;
  std::string_view protein;
  std::string_view chain;
  std::int64_t model = 0;
  std::int64_t start = 0;  // first point of the window
};

/// The ranking rule of every hit list: higher rank first, then protein name,
/// chain, model and window start. Two rows equal in all of them are the same
/// window of the same file (listed twice), so their order does not change
/// the output.
bool rankedBefore(const HitKey& a, const HitKey& b);

/// rankedBefore for two hits of one scan of the proteins named in names.
bool hitBefore(const Hit& a, const Hit& b, const std::vector<std::string>& names);

/// The best n hits seen so far, in a small heap.
struct TopHits {
  std::size_t capacity = 10;
  std::vector<Hit> heap;  // worst of the kept hits at the front
};

/// True when a hit of this score, protein and window would be kept.
bool keepsHit(const TopHits& top, const Hit& hit, const std::vector<std::string>& names);

/// Keeps a hit among the best (dropping the worst when full).
void offerHit(TopHits& top, Hit hit, const std::vector<std::string>& names);

/// The kept hits, best first.
std::vector<Hit> sortedHits(TopHits top, const std::vector<std::string>& names);

/// Scores within this of a bar are rounded to their printed value before
/// they are compared with it; those further below fall short as they are.
constexpr double kBarRounding = 1e-6;

/// A score rounded as "%lf" prints it.
double printedScore(double score);

}  // namespace tj

#endif
