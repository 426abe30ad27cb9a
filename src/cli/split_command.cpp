// partiva-cli split SOURCE [--size SIZE | --pieces N] [--out DIR] [--buffer MB]:
// the Split page and the split run without a window.
//
// Without --size the piece size is the page's default (the largest preset
// below the file's size). --pieces N asks for pieces of ceil(size / N) bytes,
// so the last is the shortest and there are at most N of them (10 bytes in 6
// pieces give 5 pieces of 2). The output folder defaults to the source's own.
//
// Exit status: 0 when the pieces were verified, 1 for a failure verdict, an
// error line, or a source or output folder that is not there, 2 for arguments
// that make no split (bad or too large sizes, too many pieces, unknown
// options), 130 when Ctrl-C cancelled the run.
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/command_line.h"
#include "cli/size_argument.h"
#include "split/split_page.h"
#include "split/split_run.h"
#include "support/buffer_setting.h"
#include "support/file_checksum.h"
#include "support/folder_exists.h"
#include "support/path_parts.h"

namespace partiva::cli {
namespace {

struct SplitArguments {
  std::string source;
  std::optional<std::string> size;
  std::optional<std::string> pieces;
  std::optional<std::string> out;
  std::string buffer_mb;
};

// Fills parsed from args; gives a usage error message, or nothing when fine.
std::optional<std::string> ParseSplitArguments(const std::vector<std::string>& args, SplitArguments& parsed) {
  CommandArguments command;
  if (auto error = ParseCommandArguments("split", args, {"--size", "--pieces", "--out", "--buffer"}, command)) {
    return error;
  }
  if (command.operands.empty() || command.operands.front().empty()) return "split: no source file given";
  if (command.operands.size() > 1) return "split: more than one source file given";
  parsed.source = command.operands.front();
  parsed.size = command.Option("--size");
  parsed.pieces = command.Option("--pieces");
  parsed.out = command.Option("--out");
  parsed.buffer_mb = command.Option("--buffer").value_or("100");
  if (parsed.size && parsed.pieces) return "split: give --size or --pieces, not both";
  return std::nullopt;
}

// Why path is no file to split, or nothing when it is one.
std::optional<std::string> SourceProblem(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "cannot split '" + path + "': " + std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return "cannot split '" + path + "': it is a folder";
  return std::nullopt;
}

// The piece size the arguments ask for, or a usage error message.
struct PieceSize {
  int64_t bytes = 0;
  std::string error;
};

PieceSize ChoosePieceSize(const SplitArguments& parsed, int64_t source_size) {
  if (parsed.size) {
    std::optional<int64_t> bytes = ParseSizeArgument(*parsed.size);
    if (!bytes) return {0, "split: invalid size '" + *parsed.size + "' (try 1500, 64K, 10MiB or \"640 MB\")"};
    if (*bytes < 1) return {0, "split: the piece size must be at least 1 byte"};
    if (*bytes > kMaxPieceSize) {
      return {0, "split: a piece must stay below 2 GiB (at most " + std::to_string(kMaxPieceSize) + " bytes)"};
    }
    return {*bytes, {}};
  }
  const std::string empty_source = "split: '" + parsed.source + "' is empty; give --size to split it anyway";
  if (parsed.pieces) {
    int64_t count = 0;
    const std::string& text = *parsed.pieces;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end != text.data() + text.size() || count < 1 || count > kMaxPieceCount) {
      return {0, "split: --pieces needs a whole number from 1 to " + std::to_string(kMaxPieceCount)};
    }
    if (source_size == 0) return {0, empty_source};
    int64_t bytes = source_size / count + (source_size % count != 0);
    if (bytes > kMaxPieceSize) {
      return {0, "split: " + text + " pieces would each be 2 GiB or more; ask for more pieces"};
    }
    return {bytes, {}};
  }
  int64_t bytes = DefaultSplitSize(source_size);
  if (bytes == 0) return {0, empty_source};
  return {bytes, {}};
}

// The source's own folder, without the trailing separator that would double
// in every piece path; "." for a bare file name.
std::string SourceFolder(const std::string& source) {
  std::string folder = ExtractFilePath(source);
  if (folder.size() > 1) folder.pop_back();
  if (folder.empty()) folder.push_back('.');  // not = ".", which GCC 12 wrongly flags with -Wrestrict
  return folder;
}

}  // namespace

int RunSplitCommand(const std::vector<std::string>& args) {
  if (AsksForHelp(args)) {
    PrintUsage(false);
    return kExitSuccess;
  }
  SplitArguments parsed;
  if (auto error = ParseSplitArguments(args, parsed)) return UsageError(*error);

  std::optional<int32_t> buffer_size = BufferArgument(parsed.buffer_mb);
  if (!buffer_size) return UsageError("split: " + BufferSizeError(parsed.buffer_mb));

  if (auto problem = SourceProblem(parsed.source)) return CommandFailure("split", *problem);
  const int64_t source_size = GetFileSize64(parsed.source);
  PieceSize piece = ChoosePieceSize(parsed, source_size);
  if (!piece.error.empty()) return UsageError(piece.error);
  const int64_t count = source_size / piece.bytes + (source_size % piece.bytes != 0);
  if (count > kMaxPieceCount) {
    return UsageError("split: '" + parsed.source + "' would make " + std::to_string(count) +
                      " pieces, more than " + std::to_string(kMaxPieceCount) + "; give a larger --size");
  }

  const std::string folder = parsed.out.value_or(SourceFolder(parsed.source));
  if (!FolderExists(folder)) return CommandFailure("split", "output folder '" + folder + "' does not exist");

  SplitSettings settings{parsed.source, folder, piece.bytes, *buffer_size};
  return RunOnConsole([&](RunHost& host, CancelFlag& cancelled) { return SplitFile(settings, host, cancelled); });
}

}  // namespace partiva::cli
