// Numbers in the programs' default result lines.
#ifndef TJ_CLI_RESULT_LINE_H
#define TJ_CLI_RESULT_LINE_H

#include <string>

namespace tj {

/// v as the default result lines print it: six decimals ("%lf"), and every
/// not-a-number as "-nan", the spelling stored results and scripts match.
std::string resultLineNumber(double v);

/// A p-value or E-value as results print it: three significant digits
/// ("%.3e"), since calibrated p-values reach far below six decimals; "nan"
/// for not-a-number.
std::string probabilityText(double p);

/// The value that probabilityText prints.
double printedProbability(double p);

}  // namespace tj

#endif
