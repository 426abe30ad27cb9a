/*
 * Turns a run's outcome into an exit status: cancellation wins, and success with an error set
 * still gives 1.
 */
#include "cli/exit_status.h"

namespace partiva::cli {

int RunExitStatus(const RunOutcome& outcome, int interrupt_status) {
  if (outcome.Cancelled()) return interrupt_status;
  return outcome.Succeeded() && !outcome.error ? kExitSuccess : kExitFailure;
}

}  // namespace partiva::cli
