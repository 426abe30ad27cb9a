// Runs a split or join, or a program, in a child process whose files may not
// grow beyond a limit, so the kernel itself cuts a write short (as a full disk
// would).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "run/run_report.h"
#include "testkit/recording_host.h"
#include "testkit/run_program.h"

namespace partiva::testkit {

struct LimitedRunResult {
  bool exited = false;  // the child ended normally
  bool reported = false;
  bool cancelled = false;
  bool has_error = false;
  bool cancel_enabled_at_end = true;
  std::vector<std::string> lines;  // the child's log
};

LimitedRunResult RunUnderFileSizeLimit(int64_t limit_bytes,
                                       const std::function<RunOutcome(RecordingHost&, CancelFlag&)>& run);

// Runs program with args as RunProgram does, its files (its stdout and stderr
// files too) limited to limit_bytes and SIGXFSZ at its default action, which
// kills a program that does not ignore it itself.
ProgramResult RunProgramUnderFileSizeLimit(int64_t limit_bytes, const std::string& program,
                                           const std::vector<std::string>& args);

}  // namespace partiva::testkit
