// Standard descriptors a process may have been started without.
#ifndef TJ_CORE_STDSTREAMS_H
#define TJ_CORE_STDSTREAMS_H

#include <cstdio>

namespace tj {

/// Occupies each closed descriptor 0-2 with /dev/null opened read-only, so
/// that no file this program opens takes the number of a standard stream,
/// and writes to a closed standard output still fail (and are reported).
void reserveStandardDescriptors();

/// Keeps memory that a run frees for its next use instead of handing it back
/// to the system: a scan reads one protein after another, and returning
/// each one's buffers (and faulting them back in for the next) cost more
/// than the scan itself on collections of small files.
void holdFreedMemory();

/// True when the stream took everything written to it: flushed, no error.
bool flushedCleanly(std::FILE* stream);

}  // namespace tj

#endif
