// Standard descriptors a process may have been started without.
#ifndef TJ_CORE_STDSTREAMS_H
#define TJ_CORE_STDSTREAMS_H

#include <cstdio>

namespace tj {

/// Occupies each closed descriptor 0-2 with /dev/null opened read-only, so
/// that no file this program opens takes the number of a standard stream,
/// and writes to a closed standard output still fail (and are reported).
void reserveStandardDescriptors();

/// True when the stream took everything written to it: flushed, no error.
bool flushedCleanly(std::FILE* stream);

}  // namespace tj

#endif
