#include "cli/command_line.h"

#include <algorithm>
#include <cstdio>

#include "cli/commands.h"
#include "cli/console_host.h"
#include "support/buffer_setting.h"
#include "support/text_to_int.h"

namespace partiva::cli {

std::optional<std::string> CommandArguments::Option(std::string_view name) const {
  auto found = options.find(name);
  if (found == options.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> ParseCommandArguments(std::string_view command, const std::vector<std::string>& args,
                                                 std::initializer_list<std::string_view> option_names,
                                                 CommandArguments& parsed) {
  const std::string prefix = std::string(command) + ": ";
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_done || arg == "-" || !arg.starts_with("-")) {
      parsed.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    std::string name = arg.substr(0, arg.find('='));
    if (std::find(option_names.begin(), option_names.end(), name) == option_names.end()) {
      return prefix + "unknown option '" + arg + "'";
    }
    if (name.size() < arg.size()) {
      parsed.options[name] = arg.substr(name.size() + 1);
    } else if (i + 1 < args.size()) {
      parsed.options[name] = args[++i];
    } else {
      return prefix + name + " needs a value";
    }
  }
  return std::nullopt;
}

bool AsksForHelp(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
}

std::optional<int32_t> BufferArgument(const std::string& mb_text) {
  if (!TextToInt(mb_text)) return std::nullopt;
  return MaxBufferSizeFromText(mb_text, kDefaultMaxBufferSize);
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
  if (outcome.cancelled) return kExitCancelled;
  return outcome.succeeded && !outcome.error ? kExitSuccess : kExitFailure;
}

}  // namespace partiva::cli
