// partiva-cli's exit status after a run, from the run's typed outcome.
#pragma once

#include "run/run_outcome.h"

namespace partiva::cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// 0 for a run that succeeded, interrupt_status (128 + the signal that
// cancelled it: 130 for Ctrl-C) for a cancelled one, 1 for any other end.
int RunExitStatus(const RunOutcome& outcome, int interrupt_status);

}  // namespace partiva::cli
