// Pairs of unrelated proteins paired by structural alignment: the material
// of the null of the score under -pair struct, where the alignment chooses
// pairs that superpose well and so moves the score of unrelated proteins
// away from zero (towards +1 when the original image is aligned, towards -1
// when its mirror image is).
#ifndef TJ_CALIBRATION_STRUCT_NULL_SAMPLE_H
#define TJ_CALIBRATION_STRUCT_NULL_SAMPLE_H

#include <cstdint>
#include <random>
#include <vector>

#include "null_model.h"
#include "null_sample.h"

namespace tj {

/// One aligned pair: how many residue pairs the alignment found, and the
/// score of those pairs (not-a-number when either set is degenerate).
struct AlignedScore {
  std::int32_t pairs = 0;
  double score = 0.0;
};

/// Fewest and most points of a stretch that the sampling aligns, and the
/// most that the lengths of the two stretches of a pair differ by (a factor).
constexpr std::int32_t kStructShortest = 15;
constexpr std::int32_t kStructLongest = 400;
constexpr double kStructRatio = 1.4;

/// Aligns `count` pairs of stretches of entries of two different groups: a
/// length drawn uniformly in log between kStructShortest and kStructLongest,
/// the other's within a factor of kStructRatio of it (also in log); for each
/// a group uniformly among those with an unbroken segment that long, one of
/// its entries with one, and a stretch uniformly among the entry's stretches
/// of that length. Each pair is aligned as -pair struct aligns (both images)
/// and scored on the original coordinates of the pairs. Fewer than `count`
/// when the entries hold too few long segments.
std::vector<AlignedScore> sampleAlignedPairs(const std::vector<Entry>& entries,
                                             std::size_t count, std::mt19937_64& rng);

/// The scores of samples whose number of pairs lies within a factor of
/// `spread` of n (n / spread to n * spread).
std::vector<double> scoresNear(const std::vector<AlignedScore>& samples, std::int32_t n,
                               double spread);

}  // namespace tj

#endif
