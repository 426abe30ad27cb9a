// The subcommands of partiva-cli. Each adds itself with its options to the
// command line and gives what runs it once the arguments are parsed.
#pragma once

#include "cli/command_line.h"

namespace partiva::cli {

Command AddSplitCommand(CLI::App& cli);
Command AddJoinCommand(CLI::App& cli);
Command AddCrcCommand(CLI::App& cli);
Command AddVerifyCommand(CLI::App& cli);
Command AddRepairCommand(CLI::App& cli);

}  // namespace partiva::cli
