// How many threads a run takes by default: the cores the process may run
// on, which a batch scheduler or taskset may have narrowed to fewer than
// the machine has.
#ifndef TJ_CORE_THREADS_H
#define TJ_CORE_THREADS_H

#include <cstddef>
#include <cstdint>

namespace tj {

/// Most threads a run starts, whatever -threads asks for.
constexpr long kMaxThreads = 4096;

/// The cores in the process's CPU affinity set; the machine's count when
/// the set cannot be read; at least 1.
unsigned usableCores();

/// The threads of a run asked for requested threads (0 or less: every
/// usable core) over items items: from 1 to the fewer of items and
/// kMaxThreads.
unsigned resolveThreads(long requested, std::size_t items = SIZE_MAX);

}  // namespace tj

#endif
