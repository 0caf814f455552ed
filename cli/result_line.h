// Numbers in the programs' default result lines.
#ifndef TJ_CLI_RESULT_LINE_H
#define TJ_CLI_RESULT_LINE_H

#include <string>

namespace tj {

/// v as the default result lines print it: six decimals ("%lf"), and every
/// not-a-number as "-nan", the spelling stored results and scripts match.
std::string resultLineNumber(double v);

}  // namespace tj

#endif
