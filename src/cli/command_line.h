// What the commands of partiva-cli share: how a command is added to the
// command line, usage problems, the buffer option, the input file check,
// failure messages and running the engine on the console.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "cli/exit_status.h"
#include "run/kept_work.h"
#include "run/run_host.h"
#include "run/run_report.h"

namespace CLI {
class App;
}

namespace partiva::cli {

// A subcommand on the command line: app holds its options once added, and run
// does its work after a successful parse and gives the exit status.
struct Command {
  CLI::App* app = nullptr;
  std::function<int()> run;
};

// Arguments that parse but make no run (a size that is too large, an empty
// file without a size, ...): reported with the command's usage, exit 2.
class UsageProblem : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Adds the --buffer option (whole MB, 100 by default) to command, kept in mb_text.
void AddBufferOption(CLI::App& command, std::string& mb_text);

// The --buffer value in bytes. Unlike the page, which keeps the old value for
// text that is no number, a typo here must not silently become the default.
// Raises UsageProblem for anything but a whole number from 1 to 2047.
int32_t BufferArgument(const std::string& mb_text);

// Adds --resume and --discard, which exclude each other, to command: what
// its run does with the work that an interrupted run kept.
void AddKeptWorkOptions(CLI::App& command, bool& resume, bool& discard, const std::string& resume_help,
                        const std::string& discard_help);

// What --resume and --discard ask for.
KeptWork KeptWorkArgument(bool resume, bool discard);

// Why path is no file that a run can read ("cannot <verb> 'path': ..."),
// naming a missing folder on the way rather than only the file; or nothing.
std::optional<std::string> InputFileProblem(std::string_view verb, const std::string& path);

// Prints "partiva-cli: <command>: <message>" on stderr; gives 1.
int CommandFailure(std::string_view command, const std::string& message);

// Runs the engine with a console host and Ctrl-C as Cancel; gives the exit
// status: 0 for the success verdict, 130 when cancelled by Ctrl-C (143 by
// SIGTERM), else 1. The run's warning lines and its error line follow the
// log on stderr too (the error line not where the log already stands there).
// run_total: the bytes the run copies, for the progress line (0 when not
// known). log: where the log goes (stderr when stdout carries the data).
int RunOnConsole(const std::function<RunOutcome(RunHost&, CancelFlag&)>& run, int64_t run_total = 0,
                 std::FILE* log = stdout);

}  // namespace partiva::cli
