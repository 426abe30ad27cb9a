#include "run/disk_wait.h"

#include <algorithm>

#include "support/disk_flush.h"
#include "support/unwritten_bytes.h"

namespace partiva {

void WaitForTheDisk(RunSequence& run, const std::vector<std::string>& paths) {
  // Other programs' writes wait in the same queue: the count is of all of
  // them, which is what the flush waits for too.
  const int64_t waiting = BytesNotYetOnDisk().value_or(0);
  run.BeginPhase(RunPhase::kWaitingForDisk, waiting);
  if (waiting <= 0) return FlushToDisk(paths);
  FlushToDisk(paths, [&] {
    const int64_t left = BytesNotYetOnDisk().value_or(waiting);
    run.PhaseProgress(std::clamp<int64_t>(waiting - left, 0, waiting));
  });
  run.PhaseProgress(waiting);
}

}  // namespace partiva
