// What a run (split, join, verify, repair) reports to, and how it is asked
// to stop. The window implements the host with queued signals to its
// widgets, the command-line tool with stdout and a progress bar on stderr,
// the tests with a recorder.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "run/run_phase.h"

namespace partiva {

class RunHost {
 public:
  virtual ~RunHost() = default;
  // Appends one log line: with time_stamp, the host's current local date and
  // time, ": " and the message; without, the message alone.
  virtual void AddToLog(bool time_stamp, const std::string& message) = 0;
  virtual void ClearLog() = 0;
  // Position of the progress bar, 0 to 100.
  virtual void SetProgress(int position) = 0;
  // The bytes behind the position, for hosts that show the amount, the speed
  // and the time left; reported beside SetProgress. Hosts that show only the
  // bar ignore it.
  virtual void SetProgressBytes(int64_t /*done*/, int64_t /*total*/) {}
  virtual void SetCancelEnabled(bool enabled) = 0;
  // A new phase of the run begins: the progress line names it, and the
  // byte counts that follow are the phase's own, of total (0: it counts
  // none). The bar's restart comes as a position of 0.
  virtual void BeginPhase(RunPhase /*phase*/, int64_t /*total*/) {}
};

// The stop request of a run: set by Cancel (from any thread), never by the
// run itself; polled by every phase of the run.
using CancelFlag = std::atomic<bool>;

}  // namespace partiva
