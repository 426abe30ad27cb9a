// partiva-cli join PIECE [--out DIR] [--buffer MB]: the Join page and the join
// run without a window.
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/command_line.h"
#include "join/join_page.h"
#include "join/join_run.h"
#include "join/piece_discovery.h"
#include "support/buffer_setting.h"
#include "support/folder_exists.h"
#include "support/path_parts.h"

namespace partiva::cli {

int RunJoinCommand(const std::vector<std::string>& args) {
  if (AsksForHelp(args)) {
    PrintUsage(false);
    return kExitSuccess;
  }
  CommandArguments parsed;
  if (auto error = ParseCommandArguments("join", args, {"--out", "--buffer"}, parsed)) return UsageError(*error);
  if (parsed.operands.empty() || parsed.operands.front().empty()) return UsageError("join: no piece given");
  if (parsed.operands.size() > 1) return UsageError("join: more than one piece given");
  const std::string piece = parsed.operands.front();
  const std::string buffer_mb = parsed.Option("--buffer").value_or("100");
  std::optional<int32_t> buffer_size = BufferArgument(buffer_mb);
  if (!buffer_size) return UsageError("join: " + BufferSizeError(buffer_mb));

  std::string folder = parsed.Option("--out").value_or(ExtractFilePath(piece));
  if (folder.empty()) folder.push_back('.');  // not = ".", which GCC 12 wrongly flags with -Wrestrict
  if (!FolderExists(folder)) return CommandFailure("join", "output folder '" + folder + "' does not exist");

  JoinSettings settings{piece, folder, FindJoinFiles(piece), *buffer_size};
  if (settings.files.size() < 2) {
    return CommandFailure("join", "'" + piece + "': " + JoinCountLabel(settings.files.size()));
  }
  return RunOnConsole([&](RunHost& host, CancelFlag& cancelled) { return JoinFiles(settings, host, cancelled); });
}

}  // namespace partiva::cli
