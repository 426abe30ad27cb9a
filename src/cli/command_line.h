// What the split and join commands share: their argument syntax, the buffer
// option, failure messages and running the engine on the console.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_host.h"
#include "support/run_report.h"

namespace partiva::cli {

struct CommandArguments {
  std::vector<std::string> operands;
  std::map<std::string, std::string, std::less<>> options;  // "--out" -> value

  std::optional<std::string> Option(std::string_view name) const;
};

// Reads "--name VALUE" and "--name=VALUE" for the options named (each takes
// a value) and operands; "--" ends the options. Gives a usage error message
// (starting with command) or nothing.
std::optional<std::string> ParseCommandArguments(std::string_view command, const std::vector<std::string>& args,
                                                 std::initializer_list<std::string_view> option_names,
                                                 CommandArguments& parsed);

bool AsksForHelp(const std::vector<std::string>& args);

// The --buffer value in bytes. Unlike the page, which keeps the old value for
// text that is no number, a typo here must not silently become the default.
std::optional<int32_t> BufferArgument(const std::string& mb_text);

// Prints "partiva-cli: <command>: <message>" on stderr; gives 1.
int CommandFailure(std::string_view command, const std::string& message);

// Runs the engine with a console host and Ctrl-C as Cancel; gives the exit
// status: 0 for the success verdict, 130 when cancelled, else 1.
int RunOnConsole(const std::function<RunOutcome(RunHost&, CancelFlag&)>& run);

}  // namespace partiva::cli
