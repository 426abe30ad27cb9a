// The subcommands of partiva-cli. Each adds itself with its options to the
// command line and gives what runs it once the arguments are parsed.
#pragma once

#include <optional>
#include <string>

#include "cli/command_line.h"

namespace partiva::cli {

Command AddSplitCommand(CLI::App& cli);
Command AddJoinCommand(CLI::App& cli);
Command AddCrcCommand(CLI::App& cli);
Command AddVerifyCommand(CLI::App& cli);
Command AddRepairCommand(CLI::App& cli);
Command AddPar2Command(CLI::App& cli);

// A PAR2 share given to option: 1 to 100 percent; UsageProblem otherwise.
int Par2ShareArgument(const std::string& option, const std::string& text);

// The --threads option of the commands that make PAR2 files.
void AddThreadsOption(CLI::App& command, std::optional<std::string>& text);
// Its count: 0 (one on every core the process may run on) when it is not
// given, else 1 to kMaxThreads; UsageProblem otherwise.
int ThreadsArgument(const std::optional<std::string>& text);
inline constexpr int kMaxThreads = 1024;

}  // namespace partiva::cli
