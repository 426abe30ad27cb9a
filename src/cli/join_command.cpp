// partiva-cli join PIECE [--out DIR] [--buffer MB]: the Join page and the join
// run without a window.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/console_host.h"
#include "join/join_page.h"
#include "join/join_run.h"
#include "join/piece_discovery.h"
#include "support/buffer_setting.h"
#include "support/folder_exists.h"
#include "support/path_parts.h"
#include "support/text_to_int.h"

namespace partiva::cli {
namespace {

struct JoinArguments {
  std::string piece;
  std::optional<std::string> out;
  std::string buffer_mb = "100";
};

// Whether args[i] is the option name, as "--name VALUE" or "--name=VALUE";
// then value holds its value and i stands on the last argument used.
bool TakeOption(const std::vector<std::string>& args, size_t& i, const std::string& name,
                std::optional<std::string>& value, std::string& error) {
  const std::string& arg = args[i];
  if (arg.starts_with(name + "=")) {
    value = arg.substr(name.size() + 1);
  } else if (arg != name) {
    return false;
  } else if (i + 1 < args.size()) {
    value = args[++i];
  } else {
    error = "join: " + name + " needs a value";
  }
  return true;
}

// Fills parsed from args; gives a usage error message, or nothing when fine.
std::optional<std::string> ParseJoinArguments(const std::vector<std::string>& args, JoinArguments& parsed) {
  std::vector<std::string> pieces;
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::optional<std::string> buffer;
    std::string error;
    if (options_done || arg == "-" || !arg.starts_with("-")) {
      pieces.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (TakeOption(args, i, "--out", parsed.out, error) || TakeOption(args, i, "--buffer", buffer, error)) {
      if (!error.empty()) return error;
      if (buffer) parsed.buffer_mb = *buffer;
    } else {
      return "join: unknown option '" + arg + "'";
    }
  }
  if (pieces.empty() || pieces.front().empty()) return "join: no piece given";
  if (pieces.size() > 1) return "join: more than one piece given";
  parsed.piece = pieces.front();
  return std::nullopt;
}

int Fail(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "partiva-cli: join: %s\n", message.c_str());
  return kExitFailure;
}

}  // namespace

int RunJoinCommand(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      PrintUsage(false);
      return kExitSuccess;
    }
  }
  JoinArguments parsed;
  if (auto error = ParseJoinArguments(args, parsed)) return UsageError(*error);

  // Unlike the page, which keeps the old value for text that is no number,
  // a typo on the command line must not silently become the default.
  std::optional<int32_t> buffer_size;
  if (TextToInt(parsed.buffer_mb)) buffer_size = MaxBufferSizeFromText(parsed.buffer_mb, kDefaultMaxBufferSize);
  if (!buffer_size) return UsageError("join: " + BufferSizeError(parsed.buffer_mb));

  std::string folder = parsed.out.value_or(ExtractFilePath(parsed.piece));
  if (folder.empty()) folder.push_back('.');  // not = ".", which GCC 12 wrongly flags with -Wrestrict
  if (!FolderExists(folder)) return Fail("output folder '" + folder + "' does not exist");

  JoinSettings settings;
  settings.source = parsed.piece;
  settings.target = folder;
  settings.files = FindJoinFiles(parsed.piece);
  settings.max_buffer_size = *buffer_size;
  if (settings.files.size() < 2) return Fail("'" + parsed.piece + "': " + JoinCountLabel(settings.files.size()));

  CancelFlag cancelled{false};
  InstallInterruptHandler(cancelled);
  RunOutcome outcome;
  {
    ConsoleHost host;  // ends its progress line before the exit status is decided
    outcome = JoinFiles(settings, host, cancelled);
  }
  if (outcome.cancelled) return kExitCancelled;
  return outcome.succeeded && !outcome.error ? kExitSuccess : kExitFailure;
}

}  // namespace partiva::cli
