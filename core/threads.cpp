// Cores of the process's CPU affinity set.
#include "threads.h"

#include <sched.h>  // for sched_getaffinity

#include <algorithm>
#include <thread>

namespace tj {

unsigned usableCores() {
  cpu_set_t usable;
  CPU_ZERO(&usable);
  // The count falls back to hardware_concurrency, which may itself return 0 when it cannot tell;
  // hence the floor of 1 below.
  const unsigned cores = sched_getaffinity(0, sizeof usable, &usable) == 0
                             ? static_cast<unsigned>(CPU_COUNT(&usable))
                             : std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

unsigned resolveThreads(long requested, std::size_t items) {
  const std::size_t wanted =
      requested > 0 ? static_cast<std::size_t>(requested) : usableCores();
  // Eight threads asked for 3 items give 3; no items would give 0, which the clamp lifts to 1.
  return static_cast<unsigned>(std::clamp<std::size_t>(
      std::min({wanted, items, static_cast<std::size_t>(kMaxThreads)}), 1,
      static_cast<std::size_t>(kMaxThreads)));
}

}  // namespace tj
