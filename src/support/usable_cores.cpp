#include "support/usable_cores.h"

#include <sched.h>

#include <thread>

namespace partiva {

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  // A mask larger than cpu_set_t holds (over 1024 processors) lands here.
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? static_cast<int>(hardware) : 1;
}

int ThreadsOrUsableCores(int threads) { return threads > 0 ? threads : UsableCores(); }

}  // namespace partiva
