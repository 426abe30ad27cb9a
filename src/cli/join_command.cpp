// partiva-cli join PIECE [--out DIR] [--buffer MB] [--from-disk] [--resume | --discard]: the Join
// page and the join run without a window. --resume goes on with an
// interrupted join of the same pieces into the same file after the pieces it
// had written whole, read again from the disk; --discard removes that kept
// output and joins from the start. Without either, a join that finds such
// kept work refuses and names both.
// partiva-cli join PIECE --stdout: the set joined into standard output, each
// stretch checked before it goes out, the log on standard error.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/standard_streams.h"
#include "join/join_page.h"
#include "join/join_run.h"
#include "join/stream_join.h"
#include "par2/par2_listing.h"
#include "recovery/set_opening.h"
#include "support/file_checksum.h"
#include "support/folder_writable.h"
#include "support/path_parts.h"

namespace partiva::cli {
namespace {

struct JoinArguments {
  std::string piece;
  std::string out;  // empty: beside the pieces
  std::string buffer_mb;
  bool from_disk = false;
  bool to_stdout = false;
  bool resume = false;
  bool discard = false;
};

// The set into standard output; its log goes to standard error.
int JoinToStandardOutput(const JoinArguments& args) {
  // As cat refuses it: the bytes would go to /dev/null and the run would
  // call itself successful.
  if (WasClosedAtStart(STDOUT_FILENO)) return CommandFailure("join", "standard output is closed");
  if (args.resume)
    return CommandFailure("join", "a join into standard output cannot resume: a stream cannot be read again");
  if (::isatty(STDOUT_FILENO) == 1) {
    throw UsageProblem("standard output is a terminal: send it into a program or a file (... --stdout | tar x)");
  }
  if (auto problem = InputFileProblem("join", args.piece)) return CommandFailure("join", *problem);
  const StreamJoinSettings settings{args.piece, STDOUT_FILENO};
  return RunOnConsole([&](RunHost& host, CancelFlag& cancelled) { return JoinToStream(settings, host, cancelled); }, 0,
                      stderr);
}

int Join(const JoinArguments& args) {
  if (args.piece.empty()) throw UsageProblem("no piece given");
  if (args.to_stdout) return JoinToStandardOutput(args);
  const int32_t buffer_size = BufferArgument(args.buffer_mb);

  // The piece first: a missing folder or file is the problem to name, not
  // the empty set of pieces that discovery would find there.
  if (auto problem = InputFileProblem("join", args.piece)) return CommandFailure("join", *problem);
  std::string folder = args.out.empty() ? FolderOfPath(args.piece) : args.out;
  if (folder.empty()) folder.push_back('.');  // not = ".", which GCC 12 wrongly flags with -Wrestrict
  if (auto problem = FolderTakesNewFiles(folder)) return CommandFailure("join", *problem);

  // Any file of the set names it: a piece, its manifest, its SFV file or a
  // recovery piece.
  OpenedSet opened = OpenSet(args.piece);
  ListByPar2(opened.set);
  const PieceSet& set = opened.set;
  JoinSettings settings{args.piece, folder, set.Paths(), buffer_size, set, args.from_disk};
  settings.kept_work = KeptWorkArgument(args.resume, args.discard);
  // A set its list or numbers show to be incomplete is refused by the run,
  // which says why in its log.
  const size_t fewest = set.FewestPiecesToJoin();
  if (settings.files.size() < fewest && !set.JoinProblem() && !opened.recovery.Usable()) {
    return CommandFailure("join", "'" + args.piece + "': " + JoinCountLabel(settings.files.size(), fewest));
  }
  int64_t total = 0;
  for (const std::string& file : settings.files) total += std::max<int64_t>(GetFileSize64(file), 0);
  return RunOnConsole([&](RunHost& host, CancelFlag& cancelled) { return JoinFiles(settings, host, cancelled); },
                      total);
}

}  // namespace

Command AddJoinCommand(CLI::App& cli) {
  auto args = std::make_shared<JoinArguments>();
  CLI::App* command = cli.add_subcommand("join", "join the pieces of PIECE's set into one file and verify it");
  command
      ->add_option(
          "PIECE", args->piece,
          "any file of the set: a piece (NAME.0001, ...), its manifest (NAME.info), its SFV file or a recovery piece")
      ->required()
      ->type_name("");
  CLI::Option* out = command->add_option("--out", args->out, "folder for the joined file (default: the pieces' folder)")
                         ->type_name("DIR");
  AddBufferOption(*command, args->buffer_mb);
  CLI::Option* buffer = command->get_option("--buffer");
  CLI::Option* from_disk =
      command->add_flag("--from-disk", args->from_disk,
                        "flush the joined file and read it back from the disk, not from the system's cache");
  command
      ->add_flag("--stdout", args->to_stdout,
                 "write the joined bytes to standard output, each stretch checked against the set's recovery "
                 "pieces, manifest, SFV or PAR2 files before it goes out; the log goes to standard error")
      ->excludes(out)
      ->excludes(buffer)
      ->excludes(from_disk);
  AddKeptWorkOptions(
      *command, args->resume, args->discard,
      "go on with the join of PIECE's set into DIR that was cancelled, failed or killed, after what it had proved",
      "remove what an interrupted join of PIECE's set into DIR kept, and join from the start");
  return {command, [args] { return Join(*args); }};
}

}  // namespace partiva::cli
