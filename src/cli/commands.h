// The subcommands of partiva-cli. Each takes the arguments after its name and
// gives the exit status: 0 success, 1 failure, 2 usage error, 130 cancelled.
#pragma once

#include <string>
#include <vector>

namespace partiva::cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitCancelled = 130;

int RunCrcCommand(const std::vector<std::string>& args);
int RunSplitCommand(const std::vector<std::string>& args);
int RunJoinCommand(const std::vector<std::string>& args);

// Prints "partiva-cli: <message>" and the usage text on stderr; gives 2.
int UsageError(const std::string& message);
void PrintUsage(bool to_stderr);

}  // namespace partiva::cli
