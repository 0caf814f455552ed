// Cores of the process's CPU affinity set.
#include "threads.h"

#include <sched.h>  // for sched_getaffinity

#include <thread>

namespace tj {

unsigned usableCores() {
  cpu_set_t usable;
  CPU_ZERO(&usable);
  const unsigned cores = sched_getaffinity(0, sizeof usable, &usable) == 0
                             ? static_cast<unsigned>(CPU_COUNT(&usable))
                             : std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

}  // namespace tj
