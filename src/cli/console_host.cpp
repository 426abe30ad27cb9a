#include "cli/console_host.h"

#include <unistd.h>

#include <csignal>
#include <ctime>

namespace partiva::cli {
namespace {

constexpr int kBarWidth = 40;

CancelFlag* g_cancel_flag = nullptr;
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int) {
  g_interrupted = 1;
  // A lock-free atomic store is safe in a signal handler.
  if (g_cancel_flag) g_cancel_flag->store(true);
}

}  // namespace

ConsoleHost::ConsoleHost() : show_progress_(::isatty(STDERR_FILENO) == 1) {}

ConsoleHost::~ConsoleHost() {
  if (progress_drawn_) std::fputc('\n', stderr);
}

std::string LocalTimeStamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[128];
  size_t length = std::strftime(text, sizeof text, "%x %X", &local);
  return std::string(text, length);
}

void ConsoleHost::AddToLog(bool time_stamp, const std::string& message) {
  EraseProgress();
  if (time_stamp) std::fputs((LocalTimeStamp() + ": ").c_str(), stdout);
  std::fputs(message.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  DrawProgress();
}

void ConsoleHost::SetProgress(int position) {
  if (position == position_) return;
  position_ = position;
  DrawProgress();
}

void ConsoleHost::EraseProgress() {
  if (progress_drawn_) std::fputs("\r\033[K", stderr);
  progress_drawn_ = false;
}

void ConsoleHost::DrawProgress() {
  if (!show_progress_ || position_ < 0) return;
  int filled = position_ * kBarWidth / 100;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kBarWidth - filled), '.');
  std::fprintf(stderr, "\r[%s] %3d%%", bar.c_str(), position_);
  std::fflush(stderr);
  progress_drawn_ = true;
}

void InstallInterruptHandler(CancelFlag& cancelled) {
  g_cancel_flag = &cancelled;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;  // a second interrupt gets the default action
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted() { return g_interrupted != 0; }

}  // namespace partiva::cli
