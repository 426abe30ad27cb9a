// The one guard around every run (split, join, verify, repair): whatever
// escapes the run's own handling becomes the error line and an error stop,
// never an outcome that reads as success.
#pragma once

#include <functional>

#include "run/run_host.h"
#include "run/run_outcome.h"

namespace partiva {

// Runs run and gives its outcome; an exception that leaves it (a host that
// throws, memory running out for a log line) is logged as the error line,
// Cancel is disabled, and the outcome is a kError stop with that message.
RunOutcome GuardRun(RunHost& host, const std::function<RunOutcome()>& run);

}  // namespace partiva
