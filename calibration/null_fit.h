// Writing the fitted null model (core/tail_fit.h fits it) as C++ source.
#ifndef TJ_CALIBRATION_NULL_FIT_H
#define TJ_CALIBRATION_NULL_FIT_H

#include <cstdint>
#include <string>
#include <vector>

#include "null_model.h"
#include "tail_fit.h"

namespace tj {

/// The table as a source file defining the array `name` (the calibrated
/// null of core/null_model_table.inc, or the null under structural pairing
/// of score/struct_null_table.inc), with comment lines (each given line
/// prefixed by "// ") saying how it was made.
std::string nullTableSource(const std::vector<NullModelRow>& rows,
                            const std::vector<std::string>& provenance,
                            const std::string& name = "kNullModel");

}  // namespace tj

#endif
