// Evaluation of the null under pairing by structure.
#include "struct_null.h"

#include <cmath>
#include <limits>

namespace tj {

namespace {

#include "struct_null_table.inc"

}  // namespace

// Overwrites rows with the element count of the table; the returned pointer is to static storage,
// so the caller must not free it.
const NullModelRow* struct_null_table(std::size_t& rows) {
  rows = sizeof kStructNull / sizeof kStructNull[0];
  return kStructNull;
}

// The not-a-number test comes first, so such a score gives not-a-number even with 4 pairs, where
// any other score gives 1.
double struct_pvalue(double score, std::int32_t pairs) {
  if (std::isnan(score)) return std::numeric_limits<double>::quiet_NaN();
  if (pairs < 5) return 1.0;
  std::size_t rows = 0;
  const NullModelRow* table = struct_null_table(rows);
  return row_pvalue(null_row_at(table, rows, pairs), score);
}

}  // namespace tj
