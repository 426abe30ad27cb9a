// A run host for tests: records every log line and progress position, and can
// press Cancel inside a chosen AddToLog call.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "run/run_host.h"

namespace partiva::testkit {

class RecordingHost : public RunHost {
 public:
  // Time-stamped lines are recorded as "<STAMP>: " + message.
  static constexpr const char* kStamp = "<STAMP>";

  void AddToLog(bool time_stamp, const std::string& message) override;
  void ClearLog() override { lines.clear(); }
  void SetProgress(int position) override;
  void SetCancelEnabled(bool enabled) override { cancel_enabled.push_back(enabled); }
  void SetProgressBytes(int64_t done, int64_t total) override;
  void BeginPhase(RunPhase phase, int64_t total) override;

  // A phase's count as the host heard it.
  struct Count {
    RunPhase phase;
    int64_t done;
    int64_t total;
  };
  // The counts reported while the run was in phase: first its total as it
  // began (done 0), then each SetProgressBytes.
  std::vector<Count> CountsIn(RunPhase phase) const;

  // Sets *flag inside the n-th AddToLog call (counting from 1, clears included).
  void CancelAtLine(CancelFlag* flag, int n) { cancel_flag_ = flag, cancel_at_ = n; }
  // Sets *flag inside the first AddToLog whose message starts with prefix.
  void CancelAtMessage(CancelFlag* flag, std::string prefix) {
    cancel_flag_ = flag, cancel_prefix_ = std::move(prefix);
  }

  // The bar's positions while the run was in phase (the positions before
  // the first phase count as kStarting).
  std::vector<int> ProgressIn(RunPhase phase) const;

  // Sets *flag when phase begins: the press comes at the phase's first step.
  void CancelAtPhase(CancelFlag* flag, RunPhase phase) { phase_cancel_flag_ = flag, cancel_phase_ = phase; }

  // Lines whose message (stamp removed) starts with prefix.
  int CountStartingWith(const std::string& prefix) const;
  // The line without its stamp.
  static std::string Message(const std::string& line);

  std::vector<std::string> lines;
  std::vector<int> progress;
  std::vector<RunPhase> phases;  // in the order they began
  std::vector<bool> cancel_enabled;
  int add_calls = 0;

 private:
  CancelFlag* cancel_flag_ = nullptr;
  int cancel_at_ = -1;
  std::string cancel_prefix_;
  std::vector<std::pair<RunPhase, int>> phase_progress_;
  std::vector<Count> counts_;
  CancelFlag* phase_cancel_flag_ = nullptr;
  RunPhase cancel_phase_ = RunPhase::kStarting;
};

}  // namespace partiva::testkit
