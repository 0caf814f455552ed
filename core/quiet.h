// Whether a run writes its informational lines (gaps in residue numbering,
// notes) on standard error. Errors and warnings about the data are written
// whatever it is set to.
#ifndef TJ_CORE_QUIET_H
#define TJ_CORE_QUIET_H

namespace tj {

/// Turns the informational lines off (-quiet) or on again; set before the
/// run's threads start.
void setQuiet(bool quiet);

/// True when the informational lines are off.
bool quiet();

}  // namespace tj

#endif
