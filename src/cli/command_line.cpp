#include "cli/command_line.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/console_host.h"
#include "cli/number_argument.h"
#include "support/buffer_setting.h"

namespace partiva::cli {

void AddBufferOption(CLI::App& command, std::string& mb_text) {
  mb_text = "100";
  command.add_option("--buffer", mb_text, "largest transfer buffer in MB, 1 to 2047")
      ->type_name("MB")
      ->capture_default_str();
}

int32_t BufferArgument(const std::string& mb_text) {
  std::optional<int64_t> mb = ParseWholeNumber(mb_text);
  if (!mb || *mb < 1 || *mb > kMaxBufferMb) throw UsageProblem(BufferSizeError(mb_text));
  return static_cast<int32_t>(*mb) * kBytesPerMb;
}

std::optional<std::string> OutputFolderProblem(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    if (errno == ENOENT) return "output folder '" + folder + "' does not exist";
    return "output folder '" + folder + "': " + std::strerror(errno);
  }
  if (!S_ISDIR(info.st_mode)) return "output folder '" + folder + "' is not a folder";
  return std::nullopt;
}

int CommandFailure(std::string_view command, const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "partiva-cli: %.*s: %s\n", static_cast<int>(command.size()), command.data(), message.c_str());
  return kExitFailure;
}

int RunOnConsole(const std::function<RunOutcome(RunHost&, CancelFlag&)>& run) {
  CancelFlag cancelled{false};
  InstallInterruptHandler(cancelled);
  RunOutcome outcome;
  {
    ConsoleHost host;  // ends its progress line before the exit status is decided
    outcome = run(host, cancelled);
  }
  if (outcome.cancelled) return InterruptExitStatus();
  return outcome.succeeded && !outcome.error ? kExitSuccess : kExitFailure;
}

}  // namespace partiva::cli
