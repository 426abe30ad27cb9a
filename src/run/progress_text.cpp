#include "run/progress_text.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "support/number_format.h"

namespace partiva {
namespace {

// Shorter spans say more about the last block than about the run.
constexpr std::chrono::milliseconds kMinSampleSpan{250};
// The smoothing's time constant: a sample weighs 1 - e^(-span / kRateMemory),
// so irregular updates weigh by the time they cover, not by their number.
constexpr double kRateMemorySeconds = 3.0;

}  // namespace

std::string ByteAmountText(int64_t bytes, char decimal_separator) {
  static constexpr std::array<const char*, 5> kUnits{"KB", "MB", "GB", "TB", "PB"};
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  value /= 1024;
  while (value >= 1024 && unit + 1 < kUnits.size()) {
    value /= 1024;
    ++unit;
  }
  // A tenth is worth showing only while the number is small.
  std::string number =
      value < 100 ? FormatFixed1(value, 0, decimal_separator) : std::to_string(static_cast<int64_t>(std::floor(value)));
  return number + " " + kUnits[unit];
}

std::string DurationText(std::chrono::seconds span) {
  int64_t seconds = std::max<int64_t>(span.count(), 0);
  if (seconds < 60) return std::to_string(seconds) + " s";
  if (seconds < 3600) return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
  return std::to_string(seconds / 3600) + " h " + std::to_string(seconds / 60 % 60) + " min";
}

void ProgressMeter::StartRun(int64_t position_total) {
  *this = ProgressMeter();
  position_total_ = position_total;
}

void ProgressMeter::StartPhase(std::string name, int64_t total, Clock::time_point now, PhaseUnit unit) {
  const int64_t position_total = position_total_;
  *this = ProgressMeter();
  position_total_ = position_total;
  name_ = std::move(name);
  unit_ = unit;
  total_ = total;
  sample_time_ = now;
  started_ = true;
}

void ProgressMeter::Update(int64_t done, int64_t total, Clock::time_point now) {
  if (!started_ || total != total_) StartPhase(name_, total, now, unit_);
  bytes_reported_ = true;
  Update(done, now);
}

bool ProgressMeter::UpdatePosition(int position, Clock::time_point now) {
  // The rule lives here once, for the window and the terminal alike.
  if (bytes_reported_) return false;
  const int64_t total = started_ ? total_ : position_total_;
  if (total <= 0) return false;
  const auto at_position = static_cast<int64_t>(static_cast<double>(total) * position / 100);
  if (!started_) StartPhase(name_, total, now, unit_);
  Update(std::max(done_, at_position), now);
  return true;
}

int ProgressMeter::BarPosition(int reported) const {
  if (!bytes_reported_ || total_ <= 0) return reported;
  return static_cast<int>(std::clamp<int64_t>(done_ * 100 / total_, 0, 100));
}

void ProgressMeter::Update(int64_t done, Clock::time_point now) {
  if (done < sample_done_) {
    // The count went back (a file read again): measure afresh from here.
    done_ = sample_done_ = done;
    sample_time_ = now;
    return;
  }
  done_ = done;
  auto span = now - sample_time_;
  if (span < kMinSampleSpan) return;
  double seconds = std::chrono::duration<double>(span).count();
  double sample = static_cast<double>(done - sample_done_) / seconds;
  if (rate_known_) {
    double weight = 1 - std::exp(-seconds / kRateMemorySeconds);
    rate_ += weight * (sample - rate_);
  } else {
    rate_ = sample;
    rate_known_ = true;
  }
  sample_done_ = done;
  sample_time_ = now;
}

std::string ProgressMeter::Text(char decimal_separator) const {
  const std::string phase = name_.empty() ? "" : name_ + ": ";
  if (total_ <= 0 && done_ <= 0 && !name_.empty()) return name_;
  if (unit_ == PhaseUnit::kNames) return NamesLeftText();
  // A stream's length is known only at its end: its count has no total.
  std::string text = phase + ByteAmountText(done_, decimal_separator);
  if (total_ > 0) text += " of " + ByteAmountText(total_, decimal_separator);
  if (!rate_known_) return text;
  text += ", " + ByteAmountText(std::llround(rate_), decimal_separator) + "/s";
  int64_t left = total_ - done_;
  if (left > 0 && rate_ >= 1) {
    auto seconds = static_cast<int64_t>(std::ceil(static_cast<double>(left) / rate_));
    text += ", " + DurationText(std::chrono::seconds(seconds)) + " left";
  }
  return text;
}

// Names are taken in a moment each: a speed would say nothing, what is left
// says what the run still waits for.
std::string ProgressMeter::NamesLeftText() const {
  const std::string phase = name_.empty() ? "" : name_ + ": ";
  const int64_t left = std::max<int64_t>(total_ - done_, 0);
  return phase + std::to_string(left) + " of " + std::to_string(total_) + " names left";
}

}  // namespace partiva
