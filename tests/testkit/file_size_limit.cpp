/*
 * Runs code under a lowered file size limit in a child process, so that the limit never touches
 * the test process itself. A forked child shares no memory with its parent afterwards, so the
 * outcome comes back as bits of the exit status and the log through a file in a temporary folder.
 */
#include "testkit/file_size_limit.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "testkit/temp_dir.h"

namespace partiva::testkit {
namespace {

constexpr int kReported = 1, kCancelled = 2, kHasError = 4, kCancelEnabled = 8;

}  // namespace

LimitedRunResult RunUnderFileSizeLimit(int64_t limit_bytes,
                                       const std::function<RunOutcome(RecordingHost&, CancelFlag&)>& run) {
  TempDir dir;
  const std::string log_path = dir.File("child.log");
  pid_t pid = ::fork();
  if (pid < 0) return {};
  if (pid == 0) {
    // Without this the kernel kills the child instead of cutting the write.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is lowered, which lets the child raise it again before it writes its
    // log; otherwise the log could be cut short too.
    rlimit old_limit = limit;
    limit.rlim_cur = static_cast<rlim_t>(limit_bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    RecordingHost host;
    CancelFlag cancelled{false};
    RunOutcome outcome = run(host, cancelled);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::ofstream log(log_path);
    for (const auto& line : host.lines) log << line << "\n";
    // Closed by hand because _exit runs no destructors and would lose buffered lines.
    log.close();
    bool cancel_enabled = host.cancel_enabled.empty() || host.cancel_enabled.back();
    ::_exit((outcome.Reported() ? kReported : 0) | (outcome.Cancelled() ? kCancelled : 0) |
            (outcome.error ? kHasError : 0) | (cancel_enabled ? kCancelEnabled : 0));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  LimitedRunResult result;
  if (!WIFEXITED(status)) return result;
  // For example, 9 is kReported plus kCancelEnabled: reported, not cancelled, no error.
  int bits = WEXITSTATUS(status);
  result.exited = true;
  result.reported = bits & kReported;
  result.cancelled = bits & kCancelled;
  result.has_error = bits & kHasError;
  result.cancel_enabled_at_end = bits & kCancelEnabled;
  std::istringstream log(ReadFile(log_path));
  // A message that holds a line break comes back as several lines.
  for (std::string line; std::getline(log, line);) result.lines.push_back(line);
  return result;
}

ProgramResult RunProgramUnderFileSizeLimit(int64_t limit_bytes, const std::string& program,
                                           const std::vector<std::string>& args) {
  return RunProgram(program, args, [limit_bytes] {
    // An ignored signal stays ignored across exec, so the default action is set rather than
    // inherited.
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(limit_bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
}

}  // namespace partiva::testkit
