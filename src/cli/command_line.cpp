#include "cli/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/console_host.h"
#include "cli/number_argument.h"
#include "cli/standard_streams.h"
#include "run/buffer_setting.h"
#include "run/next_step.h"
#include "support/folder_exists.h"
#include "support/path_parts.h"
#include "support/shown_text.h"

namespace partiva::cli {

void AddBufferOption(CLI::App& command, std::string& mb_text) {
  mb_text = "100";
  command.add_option("--buffer", mb_text, "largest transfer buffer in MB, 1 to 2047")
      ->type_name("MB")
      ->capture_default_str();
}

void AddKeptWorkOptions(CLI::App& command, bool& resume, bool& discard, const std::string& resume_help,
                        const std::string& discard_help) {
  CLI::Option* resume_option = command.add_flag("--resume", resume, resume_help);
  command.add_flag("--discard", discard, discard_help)->excludes(resume_option);
}

KeptWork KeptWorkArgument(bool resume, bool discard) {
  if (resume) return KeptWork::kResume;
  return discard ? KeptWork::kDiscard : KeptWork::kAsk;
}

int32_t BufferArgument(const std::string& mb_text) {
  std::optional<int64_t> mb = ParseWholeNumber(mb_text);
  if (!mb || *mb < 1 || *mb > kMaxBufferMb) throw UsageProblem(BufferSizeError(mb_text));
  return static_cast<int32_t>(*mb) * kBytesPerMb;
}

std::optional<std::string> InputFileProblem(std::string_view verb, const std::string& path) {
  const std::string cannot = "cannot " + std::string(verb) + " '" + path + "': ";
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return cannot + std::strerror(errno);
    std::string folder = FolderOfPath(path);
    if (folder.size() > 1) folder.pop_back();
    if (!folder.empty() && !FolderExists(folder)) return cannot + "the folder '" + folder + "' does not exist";
    return cannot + "the file does not exist";
  }
  if (S_ISDIR(info.st_mode)) return cannot + "it is a folder";
  if (!S_ISREG(info.st_mode)) return cannot + "it is not a regular file";
  return std::nullopt;
}

int CommandFailure(std::string_view command, const std::string& message) {
  FlushStandardOutput();
  std::fprintf(stderr, "partiva-cli: %.*s: %s\n", static_cast<int>(command.size()), command.data(),
               EscapeControlCharacters(message).c_str());
  return kExitFailure;
}

namespace {

// Whether two descriptors write to the same open file: the same terminal, or
// stdout and stderr sent to one file or pipe.
bool SameFile(int a, int b) {
  struct stat first {
  }, second{};
  if (::fstat(a, &first) != 0 || ::fstat(b, &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The run's error line on standard error too, as every command-line tool
// says why it failed: a log sent to a file or /dev/null must not hide it.
// Where the log already stands there, it is not said twice.
void ReportErrorLine(const RunOutcome& outcome, std::FILE* log) {
  if (!outcome.error || log == stderr || SameFile(::fileno(log), STDERR_FILENO)) return;
  std::fprintf(stderr, "partiva-cli: ERROR: %s\n", EscapeControlCharacters(*outcome.error).c_str());
}

// What the user can do about a failed run goes with its error line: the
// log does not hold it, so it is said once, wherever the log goes.
void ReportNextStep(const RunOutcome& outcome) {
  if (outcome.Succeeded()) return;
  const std::string next = NextStepText(outcome.next_step);
  if (!next.empty()) std::fprintf(stderr, "partiva-cli: %s\n", EscapeControlCharacters(next).c_str());
}

}  // namespace

int RunOnConsole(const std::function<RunOutcome(RunHost&, CancelFlag&)>& run, int64_t run_total, std::FILE* log) {
  CancelFlag cancelled{false};
  InstallInterruptHandler(cancelled);
  RunOutcome outcome;
  {
    ConsoleHost host(run_total, log);  // erases its progress line before the exit status is decided
    outcome = run(host, cancelled);
  }
  // The log may go to a file; a warning must still reach the user.
  FlushStandardOutput();
  ReportErrorLine(outcome, log);
  ReportNextStep(outcome);
  for (const std::string& warning : outcome.warnings) {
    std::fprintf(stderr, "partiva-cli: %s\n", EscapeControlCharacters(warning).c_str());
  }
  return RunExitStatus(outcome, InterruptExitStatus());
}

}  // namespace partiva::cli
