// The command line's run host: log lines on stdout, a progress bar on stderr
// when stderr is a terminal, and Ctrl-C as the Cancel button.
#pragma once

#include <cstdio>
#include <string>

#include "support/run_host.h"

namespace partiva::cli {

class ConsoleHost : public RunHost {
 public:
  ConsoleHost();
  ~ConsoleHost() override;  // erases the progress line

  void AddToLog(bool time_stamp, const std::string& message) override;
  void ClearLog() override {}
  void SetProgress(int position) override;
  void SetCancelEnabled(bool) override {}

 private:
  void EraseProgress();
  void DrawProgress();
  bool show_progress_;
  bool progress_drawn_ = false;
  int position_ = -1;
};

// The local date and time in the environment locale's short forms.
std::string LocalTimeStamp();

// The first Ctrl-C (SIGINT) or SIGTERM sets cancelled, so the run stops at its
// next test point and still runs its closing sequence; a second one ends the
// program at once with 128 + its signal number (130 for Ctrl-C).
void InstallInterruptHandler(CancelFlag& cancelled);

// Whether an interrupt arrived since InstallInterruptHandler.
bool Interrupted();

// The exit status of a run cancelled by an interrupt: 128 + the signal number
// of the first one (130 for Ctrl-C, 143 for SIGTERM).
int InterruptExitStatus();

}  // namespace partiva::cli
