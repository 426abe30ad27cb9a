// partiva-cli split SOURCE [--size SIZE | --pieces N] [--out DIR] [--buffer MB] [--sfv] [--from-disk]
// [--recovery N] [--par2 PERCENT]: the Split page and the split run without a window.
// partiva-cli split - --size SIZE --name NAME [...]: the same split of standard
// input, read to its end, as a file named NAME (the pieces go to the current
// folder unless --out says otherwise).
//
// Without --size the piece size is the page's default (the largest preset
// below the file's size). --pieces N asks for pieces of ceil(size / N) bytes,
// so the last is the shortest and there are at most N of them (10 bytes in 6
// pieces give 5 pieces of 2). The output folder defaults to the source's own.
// --resume goes on with an interrupted split of the same source, output
// folder and settings from the pieces it had written whole, each read again
// from the disk; --discard removes that kept work and starts over. Without
// either, a split that finds such kept work refuses and names both.
// --recovery N also writes N recovery pieces (NAME.rec01 ...) per group of up
// to 255-N pieces; a join rebuilds up to N lost or damaged pieces of a group
// from them. --par2 PERCENT also writes PAR2 files for the pieces.
//
// Exit status: 0 when the pieces were verified, 1 for a failure verdict, an
// error line, a source that is not there, an output folder that takes no new
// files or pieces too large for its file system, 2 for arguments
// that make no split (bad or too large sizes, too many pieces, a recovery
// count outside 0 to 99, a PAR2 share outside 1 to 100, unknown options), 130 when Ctrl-C cancelled the run.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/number_argument.h"
#include "cli/size_argument.h"
#include "cli/standard_streams.h"
#include "recovery/recovery_layout.h"
#include "split/folder_piece_limit.h"
#include "split/split_page.h"
#include "split/split_run.h"
#include "support/file_checksum.h"
#include "support/folder_writable.h"
#include "support/path_parts.h"

namespace partiva::cli {
namespace {

struct SplitArguments {
  std::string source;
  std::optional<std::string> size;
  std::optional<std::string> pieces;
  std::optional<std::string> out;
  std::string buffer_mb;
  bool sfv = false;
  bool from_disk = false;
  std::string recovery = "0";
  std::optional<std::string> par2;
  std::optional<std::string> threads;
  std::optional<std::string> name;  // the set's name when the source is standard input
  bool resume = false;
  bool discard = false;
};

constexpr char kStandardInputArgument[] = "-";

// The piece size the arguments ask for; raises UsageProblem when they make no split.
int64_t ChoosePieceSize(const SplitArguments& args, int64_t source_size) {
  if (args.size) {
    std::optional<int64_t> bytes = ParseSizeArgument(*args.size);
    if (!bytes) throw UsageProblem("invalid size '" + *args.size + "' (try 1500, 64K, 10MiB or \"640 MB\")");
    if (*bytes < 1) throw UsageProblem("the piece size must be at least 1 byte");
    if (*bytes > kMaxPieceSize) {
      throw UsageProblem("a piece can be at most " + std::to_string(kMaxPieceSize) + " bytes (2 TiB - 1 KiB)");
    }
    return *bytes;
  }
  const std::string empty_source = "'" + args.source + "' is empty; give --size to split it anyway";
  if (args.pieces) {
    std::optional<int64_t> count = ParseWholeNumber(*args.pieces);
    if (!count || *count < 1 || *count > kMaxPieceCount) {
      throw UsageProblem("--pieces needs a whole number from 1 to " + std::to_string(kMaxPieceCount));
    }
    if (source_size == 0) throw UsageProblem(empty_source);
    int64_t bytes = source_size / *count + (source_size % *count != 0);
    if (bytes > kMaxPieceSize) {
      throw UsageProblem(*args.pieces + " pieces would each be more than " + std::to_string(kMaxPieceSize) +
                         " bytes; ask for more pieces");
    }
    return bytes;
  }
  int64_t bytes = DefaultSplitSize(source_size);
  if (bytes == 0) throw UsageProblem(empty_source);
  return bytes;
}

// The --recovery count; raises UsageProblem for anything but a whole number
// from 0 to kMaxRecoveryPieces.
int32_t RecoveryArgument(const std::string& text) {
  std::optional<int64_t> count = ParseWholeNumber(text);
  if (!count || *count > kMaxRecoveryPieces) {
    throw UsageProblem("--recovery needs a whole number from 0 to " + std::to_string(kMaxRecoveryPieces));
  }
  return static_cast<int32_t>(*count);
}

// The source's own folder, without the trailing separator that would double
// in every piece path; "." for a bare file name.
std::string SourceFolder(const std::string& source) {
  std::string folder = FolderOfPath(source);
  if (folder.size() > 1) folder.pop_back();
  if (folder.empty()) folder.push_back('.');  // not = ".", which GCC 12 wrongly flags with -Wrestrict
  return folder;
}

// The set's name for a split of standard input: a plain file name, which
// the pieces, the manifest and a later join take as theirs.
std::string StreamSetName(const SplitArguments& args) {
  if (!args.size) throw UsageProblem("splitting standard input needs --size: its length is not known up front");
  if (!args.name) throw UsageProblem("splitting standard input needs --name for the set's files");
  const std::string& name = *args.name;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    throw UsageProblem("--name needs a file name without a folder, not '" + name + "'");
  }
  return name;
}

// A split of standard input, read to its end.
int SplitStream(const SplitArguments& args, int32_t buffer_size, int32_t recovery_pieces, int32_t par2_percent,
                int32_t par2_threads) {
  const std::string name = StreamSetName(args);
  const int64_t piece_size = ChoosePieceSize(args, 0);
  // /dev/null stands in for it: read, it would make the set of an empty file.
  if (WasClosedAtStart(STDIN_FILENO)) return CommandFailure("split", "standard input is closed");
  const std::string folder = args.out.value_or(".");
  if (auto problem = FolderTakesNewFiles(folder)) return CommandFailure("split", *problem);
  if (auto problem = PieceSizeProblemForFolder(folder, piece_size)) return CommandFailure("split", *problem);
  SplitSettings settings{name,     folder,         piece_size,      buffer_size,
                         args.sfv, args.from_disk, recovery_pieces, par2_percent};
  settings.source_stream = STDIN_FILENO;
  settings.par2_threads = par2_threads;
  settings.kept_work = KeptWorkArgument(args.resume, args.discard);
  return RunOnConsole([&](RunHost& host, CancelFlag& cancelled) { return SplitFile(settings, host, cancelled); });
}

int Split(const SplitArguments& args) {
  if (args.source.empty()) throw UsageProblem("no source file given");
  const int32_t buffer_size = BufferArgument(args.buffer_mb);
  const int32_t recovery_pieces = RecoveryArgument(args.recovery);
  const int32_t par2_percent = args.par2 ? Par2ShareArgument("--par2", *args.par2) : 0;
  const int32_t par2_threads = ThreadsArgument(args.threads);
  if (args.source == kStandardInputArgument) {
    return SplitStream(args, buffer_size, recovery_pieces, par2_percent, par2_threads);
  }
  if (args.name) throw UsageProblem("--name is for a split of standard input (SOURCE '-') only");

  if (auto problem = InputFileProblem("split", args.source)) return CommandFailure("split", *problem);
  const int64_t source_size = GetFileSize64(args.source);
  const int64_t piece_size = ChoosePieceSize(args, source_size);
  const int64_t count = SplitPieceCount(source_size, piece_size);
  if (count > kMaxPieceCount) {
    throw UsageProblem("'" + args.source + "' would make " + std::to_string(count) + " pieces, more than " +
                       std::to_string(kMaxPieceCount) + "; give a larger --size");
  }

  const std::string folder = args.out.value_or(SourceFolder(args.source));
  if (auto problem = FolderTakesNewFiles(folder)) return CommandFailure("split", *problem);
  const int64_t largest_piece = std::min(piece_size, source_size);
  if (auto problem = PieceSizeProblemForFolder(folder, largest_piece)) return CommandFailure("split", *problem);

  SplitSettings settings{args.source, folder,         piece_size,      buffer_size,
                         args.sfv,    args.from_disk, recovery_pieces, par2_percent};
  settings.par2_threads = par2_threads;
  settings.kept_work = KeptWorkArgument(args.resume, args.discard);
  return RunOnConsole([&](RunHost& host, CancelFlag& cancelled) { return SplitFile(settings, host, cancelled); },
                      source_size);
}

}  // namespace

Command AddSplitCommand(CLI::App& cli) {
  auto args = std::make_shared<SplitArguments>();
  CLI::App* command =
      cli.add_subcommand("split", "cut SOURCE into numbered pieces, verify them and write SOURCE.info beside them");
  command->add_option("SOURCE", args->source, "the file to split, or - for standard input (needs --size and --name)")
      ->required()
      ->type_name("");
  CLI::Option* size = command->add_option(
      "--size", args->size, "piece size: bytes with an optional K, M or G (1500, 64K, 10MiB) or a preset (\"640 MB\")");
  command->add_option("--pieces", args->pieces, "cut into at most N pieces of equal size")
      ->type_name("N")
      ->excludes(size);
  size->type_name("SIZE");
  command->add_option("--out", args->out, "folder for the pieces (default: the source's folder, or the current one)")
      ->type_name("DIR");
  command->add_option("--name", args->name, "the set's name when SOURCE is -: pieces NAME.0001 ..., NAME.info")
      ->type_name("NAME");
  AddBufferOption(*command, args->buffer_mb);
  command->add_flag("--sfv", args->sfv, "also write SOURCE.sfv with each piece's CRC-32, for SFV tools and verify");
  command->add_flag("--from-disk", args->from_disk,
                    "flush each piece and read it back from the disk, not from the system's cache");
  command
      ->add_option("--recovery", args->recovery,
                   "also write N recovery pieces (NAME.rec01 ...), 0 to 99; a join rebuilds up to N lost or "
                   "damaged pieces of each group of up to 255-N pieces")
      ->type_name("N");
  command
      ->add_option("--par2", args->par2,
                   "also write PAR2 files (SOURCE.par2, SOURCE.vol00+01.par2 ...) with recovery data of PERCENT "
                   "(1 to 100) of the source's size, which any par2 client verifies and repairs the set with")
      ->type_name("PERCENT");
  AddThreadsOption(*command, args->threads);
  AddKeptWorkOptions(
      *command, args->resume, args->discard,
      "go on with the split of SOURCE into DIR that was cancelled, failed or killed, from what it had proved",
      "remove what an interrupted split of SOURCE into DIR kept, and split from the start");
  return {command, [args] { return Split(*args); }};
}

}  // namespace partiva::cli
