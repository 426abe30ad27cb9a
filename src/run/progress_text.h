// The progress line shown under the window's bar and on the terminal: bytes
// done of the total, the speed and the time left ("1.2 GB of 3.0 GB,
// 850 MB/s, 2 s left"). The speed is smoothed so the line reads calmly while
// the disk's pace wobbles from block to block.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace partiva {

// A byte count in the units of the pages (1 KB = 1024 bytes): "512 bytes",
// "1.5 KB", "12.5 MB", "850 MB", "1.2 GB".
std::string ByteAmountText(int64_t bytes, char decimal_separator = '.');

// A span in whole seconds: "2 s", "1 min 5 s", "2 h 3 min".
std::string DurationText(std::chrono::seconds span);

class ProgressMeter {
 public:
  using Clock = std::chrono::steady_clock;

  // A new run of total bytes, started at now; forgets the previous run.
  void Start(int64_t total, Clock::time_point now);
  // done bytes of the total at now. Times come from the caller, so a test
  // can drive the meter with a clock of its own.
  void Update(int64_t done, Clock::time_point now);

  // "<done> of <total>", then the speed and the time left once a speed has
  // been measured.
  std::string Text(char decimal_separator = '.') const;

  int64_t Done() const { return done_; }
  int64_t Total() const { return total_; }
  // Bytes per second, smoothed; 0 until the first measurement.
  double Rate() const { return rate_; }

 private:
  int64_t total_ = 0;
  int64_t done_ = 0;
  // The last point the speed was measured from.
  int64_t sample_done_ = 0;
  Clock::time_point sample_time_{};
  double rate_ = 0;
  bool rate_known_ = false;
};

}  // namespace partiva
