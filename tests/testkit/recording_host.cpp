/*
 * Keeps log lines, progress and phases in the order they arrive, and can set a cancel flag at a
 * chosen log call, message prefix or phase. Progress and byte counts are filed under the phase
 * begun last, or kStarting before the first, so BeginPhase must come before the progress that
 * belongs to it.
 */
#include "testkit/recording_host.h"

namespace partiva::testkit {

void RecordingHost::AddToLog(bool time_stamp, const std::string& message) {
  ++add_calls;
  lines.push_back(time_stamp ? std::string(kStamp) + ": " + message : message);
  if (!cancel_flag_) return;
  // The call is already counted, so the first line is number 1.
  bool at_line = add_calls == cancel_at_;
  bool at_prefix = !cancel_prefix_.empty() && message.rfind(cancel_prefix_, 0) == 0;
  if (at_line || at_prefix) {
    *cancel_flag_ = true;
    // Dropping the pointer makes the trigger fire once, even if later lines match.
    cancel_flag_ = nullptr;
  }
}

void RecordingHost::SetProgress(int position) {
  progress.push_back(position);
  phase_progress_.emplace_back(phases.empty() ? RunPhase::kStarting : phases.back(), position);
}

void RecordingHost::SetProgressBytes(int64_t done, int64_t total) {
  counts_.push_back({phases.empty() ? RunPhase::kStarting : phases.back(), done, total});
}

void RecordingHost::BeginPhase(RunPhase phase, int64_t total) {
  phases.push_back(phase);
  // Gives a phase that reports no bytes one count, with 0 done.
  counts_.push_back({phase, 0, total});
  if (phase_cancel_flag_ && phase == cancel_phase_) {
    *phase_cancel_flag_ = true;
    phase_cancel_flag_ = nullptr;
  }
}

// A phase begun twice yields the positions of both passes together.
std::vector<int> RecordingHost::ProgressIn(RunPhase phase) const {
  std::vector<int> positions;
  for (const auto& [in, position] : phase_progress_) {
    if (in == phase) positions.push_back(position);
  }
  return positions;
}

std::vector<RecordingHost::Count> RecordingHost::CountsIn(RunPhase phase) const {
  std::vector<Count> counts;
  for (const Count& count : counts_) {
    if (count.phase == phase) counts.push_back(count);
  }
  return counts;
}

std::string RecordingHost::Message(const std::string& line) {
  std::string stamp = std::string(kStamp) + ": ";
  return line.rfind(stamp, 0) == 0 ? line.substr(stamp.size()) : line;
}

int RecordingHost::CountStartingWith(const std::string& prefix) const {
  int count = 0;
  // The stamp is taken off first, so stamped and plain lines match alike.
  for (const auto& line : lines) count += Message(line).rfind(prefix, 0) == 0;
  return count;
}

}  // namespace partiva::testkit
