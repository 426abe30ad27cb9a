#include "cli/console_host.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>

#include "cli/progress_line.h"
#include "cli/standard_streams.h"
#include "support/local_time_stamp.h"

namespace partiva::cli {
namespace {

constexpr std::chrono::milliseconds kRedrawInterval{200};

CancelFlag* g_cancel_flag = nullptr;
volatile std::sig_atomic_t g_interrupt_signal = 0;

extern "C" void OnInterrupt(int signal_number) {
  if (g_interrupt_signal != 0) {
    // The second one: the user will not wait for the closing sequence, nor
    // for a read-back or a write that does not return. Only async-signal-safe
    // calls here.
    ssize_t ignored = ::write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    ::_exit(128 + signal_number);
  }
  g_interrupt_signal = signal_number;
  // A lock-free atomic store is safe in a signal handler.
  if (g_cancel_flag) g_cancel_flag->store(true);
}

}  // namespace

ConsoleHost::ConsoleHost(int64_t run_total, std::FILE* log) : log_(log), show_progress_(::isatty(STDERR_FILENO) == 1) {
  meter_.StartRun(run_total);
}

// The bar goes with the run: the terminal ends with the log's last lines, the
// verdict among them, and no bar left below them.
ConsoleHost::~ConsoleHost() {
  EraseProgress();
  std::fflush(stderr);
}

void ConsoleHost::AddToLog(bool time_stamp, const std::string& message) {
  EraseProgress();
  if (time_stamp) std::fputs((LocalTimeStamp() + ": ").c_str(), log_);
  std::fputs(message.c_str(), log_);
  std::fputc('\n', log_);
  if (log_ == stdout)
    FlushStandardOutput();
  else
    std::fflush(log_);
  DrawProgress();
}

void ConsoleHost::SetProgress(int position) {
  if (position == position_) return;
  position_ = position;
  meter_.UpdatePosition(position, ProgressMeter::Clock::now());
  DrawProgress();
}

void ConsoleHost::SetProgressBytes(int64_t done, int64_t total) {
  meter_.Update(done, total, ProgressMeter::Clock::now());
  // Byte counts can come with every block: the line is redrawn a few times a
  // second at most, which is as fast as it can be read.
  if (ProgressMeter::Clock::now() - last_drawn_ >= kRedrawInterval) DrawProgress();
}

// The phase's name shows at once, even before its first count.
void ConsoleHost::BeginPhase(RunPhase phase, int64_t total) {
  meter_.StartPhase(std::string(PhaseName(phase)), total, ProgressMeter::Clock::now(), UnitOf(phase));
  // A phase that counts bytes starts its bar again; one that does not
  // leaves it where the last one left it.
  if (total > 0 && position_ >= 0) position_ = 0;
  DrawProgress();
}

void ConsoleHost::EraseProgress() {
  if (progress_drawn_) std::fputs("\r\033[K", stderr);
  progress_drawn_ = false;
}

void ConsoleHost::DrawProgress() {
  if (!show_progress_ || position_ < 0) return;
  winsize size{};
  const int columns = ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
  const std::string amount = meter_.Started() ? meter_.Text() : std::string();
  std::fprintf(stderr, "\r%s\033[K", ProgressLine(meter_.BarPosition(position_), amount, columns).c_str());
  std::fflush(stderr);
  progress_drawn_ = true;
  last_drawn_ = ProgressMeter::Clock::now();
}

void InstallInterruptHandler(CancelFlag& cancelled) {
  g_cancel_flag = &cancelled;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // Calls in progress go on: the log's writes must not fail because of it.
  // A run waiting on a pipe waits in short steps and sees the flag between
  // them (support/stream_wait.h), so the restart cannot hold it.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

int InterruptExitStatus() { return 128 + (g_interrupt_signal != 0 ? g_interrupt_signal : SIGINT); }

}  // namespace partiva::cli
