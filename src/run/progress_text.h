// The progress line shown under the window's bar and on the terminal: the
// run's phase, its bytes done of its total, the speed and the time left
// ("Checking the pieces on the disk: 1.2 GB of 3.0 GB, 850 MB/s, 2 s left").
// The speed is smoothed so the line reads calmly while the disk's pace
// wobbles from block to block.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "run/run_phase.h"

namespace partiva {

// A byte count in the units of the pages (1 KB = 1024 bytes): "512 bytes",
// "1.5 KB", "12.5 MB", "850 MB", "1.2 GB".
std::string ByteAmountText(int64_t bytes, char decimal_separator = '.');

// A span in whole seconds: "2 s", "1 min 5 s", "2 h 3 min".
std::string DurationText(std::chrono::seconds span);

class ProgressMeter {
 public:
  using Clock = std::chrono::steady_clock;

  // A new run: forgets the previous one. position_total: the bytes that the
  // bar's position stands for while the run reports no byte counts (0: none).
  void StartRun(int64_t position_total);
  // A phase of the run, named name, of total bytes (or names, by unit; 0:
  // it counts none), started at now: its count and speed start afresh.
  void StartPhase(std::string name, int64_t total, Clock::time_point now, PhaseUnit unit = PhaseUnit::kBytes);
  // A count of total bytes without a phase name, started at now.
  void Start(int64_t total, Clock::time_point now) { StartPhase("", total, now); }
  // done bytes of the total at now. Times come from the caller, so a test
  // can drive the meter with a clock of its own.
  void Update(int64_t done, Clock::time_point now);
  // done bytes of total: a total other than the phase's (a file that grew)
  // starts the count again under the same name.
  void Update(int64_t done, int64_t total, Clock::time_point now);
  // The bar's position (0 to 100). Where the phase reports no byte counts,
  // the position stands for them: that share of the phase's total, or of
  // the run's position total before any phase. Gives whether the count moved.
  bool UpdatePosition(int position, Clock::time_point now);

  // "<phase>: <done> of <total>", then the speed and the time left once a
  // speed has been measured; the phase's name alone when it counts no bytes;
  // "<phase>: <done>" and the speed for bytes counted without a total;
  // "<phase>: <left> of <total> names left" for a count of names.
  std::string Text(char decimal_separator = '.') const;

  // Where the bar stands: the share of the phase's bytes that Text shows,
  // once the phase reports them, so that the bar and its line never tell
  // two counts; reported (the run's own position) before that.
  int BarPosition(int reported) const;

  // Whether a count is known to show.
  bool Started() const { return started_; }

  int64_t Done() const { return done_; }
  int64_t Total() const { return total_; }
  // Bytes per second, smoothed; 0 until the first measurement.
  double Rate() const { return rate_; }

 private:
  std::string NamesLeftText() const;

  std::string name_;
  PhaseUnit unit_ = PhaseUnit::kBytes;
  int64_t position_total_ = 0;
  bool started_ = false;
  bool bytes_reported_ = false;  // in this phase
  int64_t total_ = 0;
  int64_t done_ = 0;
  // The last point the speed was measured from.
  int64_t sample_done_ = 0;
  Clock::time_point sample_time_{};
  double rate_ = 0;
  bool rate_known_ = false;
};

}  // namespace partiva
