#include "support/stream_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace partiva {
namespace {

// How often a wait looks at its stop flag. A signal ends a wait at once
// (poll is never restarted); the step covers a stop that came just before.
constexpr int kWaitStepMs = 100;

}  // namespace

bool StreamReadsWait(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;  // the read or write will tell
  return !S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode);
}

bool StreamWritesWait(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

bool WaitUntilReady(int fd, short events, const std::atomic<bool>* stop) {
  for (;;) {
    if (stop && stop->load()) return false;
    pollfd watched{fd, events, 0};
    const int ready = ::poll(&watched, 1, kWaitStepMs);
    if (ready > 0) return true;  // ready, or POLLERR / POLLHUP / POLLNVAL for the call to report
    if (ready < 0 && errno != EINTR) return true;
  }
}

int OpenOwnNonBlockingWriter(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return -1;
  // Opening a pipe through /proc opens it anew, as a named pipe is opened:
  // a new open file with flags of its own.
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  return ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace partiva
