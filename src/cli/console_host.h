// The command line's run host: log lines on stdout (or stderr, when stdout
// carries the run's data), a progress line on
// stderr when stderr is a terminal (the bar, bytes done of the total, the
// speed and the time left), and Ctrl-C as the Cancel button.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "run/progress_text.h"
#include "run/run_host.h"

namespace partiva::cli {

class ConsoleHost : public RunHost {
 public:
  // run_total: the bytes the run will copy, which the bar's position stands
  // for where the run reports no byte counts; 0 when not known.
  explicit ConsoleHost(int64_t run_total = 0, std::FILE* log = stdout);
  ~ConsoleHost() override;  // erases the progress line

  void AddToLog(bool time_stamp, const std::string& message) override;
  void ClearLog() override {}
  void SetProgress(int position) override;
  void SetProgressBytes(int64_t done, int64_t total) override;
  void SetCancelEnabled(bool) override {}
  void BeginPhase(RunPhase phase, int64_t total) override;

 private:
  void EraseProgress();
  void DrawProgress();
  std::FILE* log_;
  bool show_progress_;
  bool progress_drawn_ = false;
  int position_ = -1;
  ProgressMeter meter_;
  ProgressMeter::Clock::time_point last_drawn_{};
};

// The first Ctrl-C (SIGINT) or SIGTERM sets cancelled, so the run stops at its
// next test point and still runs its closing sequence; a second one ends the
// program at once with 128 + its signal number (130 for Ctrl-C).
void InstallInterruptHandler(CancelFlag& cancelled);

// The exit status of a run cancelled by an interrupt: 128 + the signal number
// of the first one (130 for Ctrl-C, 143 for SIGTERM).
int InterruptExitStatus();

}  // namespace partiva::cli
