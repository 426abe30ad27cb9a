/*
 * Sends bytes to a descriptor the caller owns without letting a reader that takes nothing hold up
 * a stop. The constructor settles how writes go, and WriteWhenReady follows that choice on each
 * call: a non-blocking descriptor of its own, a wait before a small write, or a plain write. Write
 * loops over it until the bytes are taken, a stop is seen or an error is thrown.
 */
#include "support/stream_output.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "support/file_error.h"
#include "support/file_faults.h"
#include "support/raw_file.h"
#include "support/stream_wait.h"

namespace partiva {
namespace {

// Caps a single write(2) at 1 GiB; the loop in Write sends the rest.
constexpr int64_t kMaxChunk = 1 << 30;

}  // namespace

StreamOutput::StreamOutput(int fd, std::string shown_as, const std::atomic<bool>* stop)
    : fd_(fd), stop_(stop), name_(std::move(shown_as)) {
  AskForLargePipe(fd_);
  own_fd_ = OpenOwnNonBlockingWriter(fd_);
  waits_ = own_fd_ < 0 && StreamWritesWait(fd_);
}

StreamOutput::~StreamOutput() {
  if (own_fd_ >= 0) ::close(own_fd_);
}

void StreamOutput::Write(const void* buffer, int64_t count) {
  constexpr char kWhat[] = "write error on";
  const int64_t asked = count;
  if (FaultHit f = CheckFileFault(FileOp::Write, name_); f.hit) {
    if (f.error != 0) ThrowFileError(kWhat, name_, f.error);
    // A fault without an error number cuts the write short: the kept bytes really go out, then the
    // comparison with asked throws.
    count = std::min(count, f.keep_bytes);
  }
  const auto* bytes = static_cast<const char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    ssize_t n = WriteWhenReady(bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowFileError(kWhat, name_, errno);
    // Zero comes from a stop or from a stream that took nothing; only the second goes on to the
    // short-write error.
    if (n == 0 && Stopped()) return;
    if (n == 0) break;
    done += n;
    written_ += n;  // what the reader may have, also when a later write fails
  }
  if (done < asked) ThrowFileError(kWhat, name_, "it took fewer bytes than it was given");
}

ssize_t StreamOutput::WriteWhenReady(const char* bytes, int64_t count) {
  if (own_fd_ >= 0) {
    for (;;) {
      ssize_t n = ::write(own_fd_, bytes, static_cast<size_t>(std::min(count, kMaxChunk)));
      if (n >= 0 || errno != EAGAIN) return n;
      if (!WaitUntilReady(own_fd_, POLLOUT, stop_)) return 0;
    }
  }
  if (!waits_) return ::write(fd_, bytes, static_cast<size_t>(std::min(count, kMaxChunk)));
  // Room for PIPE_BUF bytes is what a ready pipe promises: a write of no
  // more never blocks.
  if (!WaitUntilReady(fd_, POLLOUT, stop_)) return 0;
  return ::write(fd_, bytes, static_cast<size_t>(std::min<int64_t>(count, PIPE_BUF)));
}

}  // namespace partiva
