// Bytes written to an open stream (standard output), which has no length to
// check afterwards and may be closed by its reader at any time.
#pragma once

#include <cstdint>
#include <string>

namespace partiva {

// The name under which a run writes its standard output: what the log and
// the error messages show, and what a test's injected fault names.
inline constexpr char kStandardOutputName[] = "standard output";

class StreamOutput {
 public:
  // Writes to fd, which stays open and owned by the caller; messages and
  // injected faults name shown_as.
  StreamOutput(int fd, std::string shown_as);

  // Writes all count bytes or raises FileError "write error on '<name>':
  // <reason>": a reader that went away (EPIPE, with SIGPIPE ignored), a full
  // device, anything that takes fewer bytes than it was given.
  void Write(const void* buffer, int64_t count);
  // The bytes written so far.
  int64_t Written() const { return written_; }
  const std::string& Name() const { return name_; }

 private:
  int fd_;
  std::string name_;
  int64_t written_ = 0;
};

}  // namespace partiva
