#include "support/stream_output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "support/file_error.h"
#include "support/file_faults.h"
#include "support/raw_file.h"

namespace partiva {

StreamOutput::StreamOutput(int fd, std::string shown_as) : fd_(fd), name_(std::move(shown_as)) {
  AskForLargePipe(fd_);
}

void StreamOutput::Write(const void* buffer, int64_t count) {
  constexpr char kWhat[] = "write error on";
  const int64_t asked = count;
  if (FaultHit f = CheckFileFault(FileOp::Write, name_); f.hit) {
    if (f.error != 0) ThrowFileError(kWhat, name_, f.error);
    count = std::min(count, f.keep_bytes);
  }
  const auto* bytes = static_cast<const char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd_, bytes + done, static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowFileError(kWhat, name_, errno);
    if (n == 0) break;
    done += n;
    written_ += n;  // what the reader may have, also when a later write fails
  }
  if (done < asked) ThrowFileError(kWhat, name_, "it took fewer bytes than it was given");
}

}  // namespace partiva
