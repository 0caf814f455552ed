// The null of the score under pairing by structure: how the scores of
// unrelated proteins aligned by structure (-pair struct) are spread, by the
// number of pairs the alignment found, calibrated on real structures by
// calibration/calibrate_null. The alignment chooses pairs that superpose
// well, on the original or on the mirror image, so unrelated proteins score
// further from zero than pairs given in advance, and the null of windows
// paired by position would call many of them same or mirror.
#ifndef TJ_SCORE_STRUCT_NULL_H
#define TJ_SCORE_STRUCT_NULL_H

#include <cstddef>
#include <cstdint>

#include "null_model.h"

namespace tj {

/// Two-sided p-value of the score of `pairs` pairs found by structural
/// alignment: twice the share of unrelated aligned proteins scoring on its
/// side at least as far out, at most 1. Fewer than 5 pairs: 1. Not-a-number
/// for a score that is not a number.
double struct_pvalue(double score, std::int32_t pairs);

/// The calibrated table (rows by increasing number of pairs).
const NullModelRow* struct_null_table(std::size_t& rows);

}  // namespace tj

#endif
