// What a split or join run reports to, and how it is asked to stop. The window
// implements the host with queued signals to its widgets, the command-line
// tool with stdout and a progress bar on stderr, the tests with a recorder.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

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
};

// The stop request of a run: set by Cancel (from any thread) and by the run
// itself when a write falls short; polled by the run at fixed points.
using CancelFlag = std::atomic<bool>;

}  // namespace partiva
