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

}  // namespace

void OpenClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one, since the lower ones are open.
    if (::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) ::_exit(kExitFailure);
  }
}

void FlushStandardOutput() {
  if (std::fflush(stdout) != 0 && g_write_error == 0) g_write_error = errno;
}

int CloseStandardOutput(int status) {
  FlushStandardOutput();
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
