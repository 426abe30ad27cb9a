// Runs a split or join in a child process whose files may not grow beyond a
// limit, so the kernel itself cuts a write short (as a full disk would).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/run_report.h"
#include "testkit/recording_host.h"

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

}  // namespace partiva::testkit
