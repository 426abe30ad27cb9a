/*
 * Puts /dev/null on closed standard descriptors and remembers which they were, then carries the
 * first flush error in a global to the final close, where it can turn success into failure.
 */
#include "cli/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/command_line.h"

namespace partiva::cli {
namespace {

int g_write_error = 0;  // the errno of the first failed flush, 0 for none
bool g_closed_at_start[STDERR_FILENO + 1] = {};

}  // namespace

void OpenClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    g_closed_at_start[fd] = true;
    // The lowest free number is this one, since the lower ones are open.
    if (::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) ::_exit(kExitFailure);
  }
}

// The range test comes first, so a descriptor outside 0 to 2 gives false instead of indexing past
// the array.
bool WasClosedAtStart(int fd) { return fd >= STDIN_FILENO && fd <= STDERR_FILENO && g_closed_at_start[fd]; }

void FlushStandardOutput() {
  if (std::fflush(stdout) != 0 && g_write_error == 0) g_write_error = errno;
}

int CloseStandardOutput(int status) {
  FlushStandardOutput();
  // The stream's error flag also catches a write that failed before any flush here; its errno was
  // not kept, so the message may carry no reason.
  bool failed = g_write_error != 0 || std::ferror(stdout);
  if (std::fclose(stdout) != 0) {
    failed = true;
    if (g_write_error == 0) g_write_error = errno;
  }
  if (!failed) return status;
  if (g_write_error != 0) {
    std::fprintf(stderr, "partiva-cli: write error: %s\n", std::strerror(g_write_error));
  } else {
    std::fputs("partiva-cli: write error\n", stderr);
  }
  return status == kExitSuccess ? kExitFailure : status;
}

}  // namespace partiva::cli
