/*
 * Turns whatever a run throws into a finished error outcome. The stop reason and message are
 * stored before the host is touched, so a second throw while logging is swallowed and the caller
 * still gets both.
 */
#include "run/run_guard.h"

#include <exception>
#include <string>

#include "run/run_report.h"

namespace partiva {
namespace {

RunOutcome ErrorOutcome(RunHost& host, const std::string& message) {
  RunOutcome outcome;
  outcome.stop = StopReason::kError;
  outcome.error = message;
  try {
    host.SetCancelEnabled(false);
    LogErrorLine(host, message);
  } catch (...) {
    // The host itself failed: the outcome still says what happened.
  }
  return outcome;
}

}  // namespace

RunOutcome GuardRun(RunHost& host, const std::function<RunOutcome()>& run) {
  try {
    return run();
  } catch (const std::exception& error) {
    return ErrorOutcome(host, error.what());
  } catch (...) {
    return ErrorOutcome(host, "Unexpected error.");
  }
}

}  // namespace partiva
