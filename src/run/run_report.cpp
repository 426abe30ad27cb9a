/*
 * Supplies the log lines, buffer allocation and progress arithmetic that runs share. The free
 * functions keep no state between calls and log through the host they are given. BlockReadProgress
 * does keep state, the last position sent and the time of its next update, and gets its percentage
 * from ProgressAfterRead, which relies on ProgressPosition for the range.
 */
#include "run/run_report.h"

#include <algorithm>

#include "support/crc32.h"

namespace partiva {

void LogRunHeader(RunHost& host, std::string_view source, std::string_view target, std::string_view mode,
                  int64_t piece_size, int64_t buffer_size) {
  host.ClearLog();
  host.AddToLog(false, BannerLine());
  host.AddToLog(false, "Mode: " + std::string(mode));
  host.AddToLog(false, "Source: " + std::string(source));
  host.AddToLog(false, "Target: " + std::string(target));
  host.AddToLog(false, "Split Size: " + std::to_string(piece_size) + " bytes");
  host.AddToLog(false, "Buffer Size: " + std::to_string(buffer_size) + " bytes");
  host.AddToLog(false, "");
}

MemoryBlock AllocateBuffer(int64_t& size) {
  if (size <= 0) throw RunError("Invalid buffer size: " + std::to_string(size) + " bytes.");
  for (;;) {
    if (MemoryBlock block = TryAllocate(size)) return block;
    // Integer division makes the cut 0 below 100 bytes, and that ends the loop: 250 becomes 230,
    // 210, 190, then drops by 10 to 90, where smaller equals size and the request is given up.
    int64_t smaller = size - (size / 100) * 10;
    if (smaller == size) {
      throw RunError("Not enough memory for a transfer buffer (" + std::to_string(size) + " bytes).");
    }
    size = smaller;
  }
}

int ProgressPosition(int64_t done, int64_t total) {
  // Guards the division. With no total, any byte done counts as a full bar and none as an empty
  // one.
  if (total <= 0) return done > 0 ? 100 : 0;
  int64_t position = done * 100 / total;
  return static_cast<int>(std::clamp<int64_t>(position, 0, 100));
}

int ProgressAfterRead(int64_t done, int64_t bytes_read, int64_t total) {
  // With 100 of 200 bytes done and 50 just read, this is 125 * 100 / 200, so 62.
  return ProgressPosition(done + bytes_read / 2, total);
}

namespace {

constexpr std::chrono::milliseconds kReadProgressInterval{200};

}  // namespace

BlockReadProgress::BlockReadProgress(RunHost& host, int64_t done, int64_t total)
    : host_(host), done_(done), total_(total), next_(std::chrono::steady_clock::now() + kReadProgressInterval) {}

void BlockReadProgress::operator()(int64_t read_so_far) {
  auto now = std::chrono::steady_clock::now();
  if (now < next_) return;
  next_ = now + kReadProgressInterval;
  // The block is copied window by window, so what was read is written too.
  host_.SetProgressBytes(done_ + read_so_far, total_);
  // The bytes were already sent above, so the amount shown keeps moving while the whole percentage
  // stands still. position_ starts at -1, which lets a first position of 0 through.
  int position = ProgressAfterRead(done_, read_so_far, total_);
  if (position == position_) return;
  position_ = position;
  host_.SetProgress(position);
}

void LogReadingLine(RunHost& host, std::string_view file_name, int64_t count) {
  host.AddToLog(true, "Reading " + std::string(file_name) + " (" + std::to_string(count) + " bytes)");
}

void LogWritingLine(RunHost& host, std::string_view file_name, int64_t count) {
  host.AddToLog(true, "Writing " + std::string(file_name) + " (" + std::to_string(count) + " bytes)");
}

std::string ElapsedTimeText(std::chrono::milliseconds span) {
  // A negative span counts as 0. 3,725,000 ms gives 3725 seconds, shown as 1hrs, 2mins, 5secs.
  int64_t seconds = std::max<int64_t>(span.count(), 0) / 1000;
  return "Elapsed Time: " + std::to_string(seconds / 3600) + "hrs, " + std::to_string(seconds / 60 % 60) + "mins, " +
         std::to_string(seconds % 60) + "secs";
}

void LogElapsedTime(RunHost& host, std::chrono::steady_clock::time_point start) {
  auto span = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  host.AddToLog(true, ElapsedTimeText(span));
}

void LogErrorLine(RunHost& host, std::string_view message) { host.AddToLog(true, "ERROR: " + std::string(message)); }

void ReplaceError(RunHost& host, std::optional<std::string>& error, std::string later) {
  // The same message twice is not logged here, since it will still appear once as the final error
  // line. The later message is only stored, so the caller has to log it.
  if (error && *error != later) LogErrorLine(host, *error);
  error = std::move(later);
}

}  // namespace partiva
