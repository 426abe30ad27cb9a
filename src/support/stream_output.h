// Bytes written to an open stream (standard output), which has no length to
// check afterwards and may be closed by its reader at any time.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace partiva {

// The name under which a run writes its standard output: what the log and
// the error messages show, and what a test's injected fault names.
inline constexpr char kStandardOutputName[] = "standard output";

class StreamOutput {
 public:
  // Writes to fd, which stays open and owned by the caller; messages and
  // injected faults name shown_as. A write into a pipe or socket whose
  // reader takes nothing waits in short steps and stops waiting once stop
  // is set (see Write).
  StreamOutput(int fd, std::string shown_as, const std::atomic<bool>* stop = nullptr);
  ~StreamOutput();
  StreamOutput(const StreamOutput&) = delete;
  StreamOutput& operator=(const StreamOutput&) = delete;

  // Writes all count bytes or raises FileError "write error on '<name>':
  // <reason>": a reader that went away (EPIPE, with SIGPIPE ignored), a full
  // device, anything that takes fewer bytes than it was given. Once stop is
  // set it returns without waiting for the rest: the caller, which set it
  // for its Cancel, must see it next and not take the bytes as written
  // (Written says how many were).
  void Write(const void* buffer, int64_t count);
  // The bytes written so far.
  int64_t Written() const { return written_; }
  const std::string& Name() const { return name_; }

 private:
  // One write(2) of up to count bytes once the stream takes them: its
  // result, or 0 with nothing written once stop is set.
  ssize_t WriteWhenReady(const char* bytes, int64_t count);
  bool Stopped() const { return stop_ && stop_->load(); }

  int fd_;
  // The pipe opened anew without blocking, whose writes never hold the run
  // when the reader takes nothing; -1 where fd is written as it is.
  int own_fd_ = -1;
  // Whether a write to fd_ can wait without end (a pipe without own_fd_, a
  // socket): then each waits for room and writes a little.
  bool waits_ = false;
  const std::atomic<bool>* stop_;
  std::string name_;
  int64_t written_ = 0;
};

}  // namespace partiva
