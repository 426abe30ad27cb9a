// How many cores this process may run on: its CPU affinity, which taskset,
// cgroups' cpusets and the like narrow, not the machine's count.
#pragma once

namespace partiva {

// At least 1.
int UsableCores();

// threads when positive, else UsableCores().
int ThreadsOrUsableCores(int threads);

}  // namespace partiva
