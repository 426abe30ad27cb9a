// partiva-cli verify FILE [--buffer MB]: checks the set of pieces that FILE (a
// manifest, an SFV file, any piece or a PAR2 file of it) belongs to, reading from the disk.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "par2/par2_protected_set.h"
#include "verify/verify_set.h"

namespace partiva::cli {
namespace {

struct VerifyArguments {
  std::string file;
  std::string buffer_mb;
};

int Verify(const VerifyArguments& args) {
  if (args.file.empty()) throw UsageProblem("no file given");
  std::string file = args.file;
  if (IsPar2FileName(file)) {
    const Par2ProtectedSet set = SetProtectedBy(file);
    if (!set.error.empty()) return CommandFailure("verify", set.error);
    file = set.file;
  }
  VerifySettings settings{file, BufferArgument(args.buffer_mb)};
  return RunOnConsole([&](RunHost& host, CancelFlag& cancelled) { return VerifySet(settings, host, cancelled); });
}

}  // namespace

Command AddVerifyCommand(CLI::App& cli) {
  auto args = std::make_shared<VerifyArguments>();
  CLI::App* command = cli.add_subcommand(
      "verify",
      "check the set that FILE belongs to against its manifest or SFV file and recovery pieces, read from the disk");
  command
      ->add_option("FILE", args->file,
                   "the set's manifest (NAME.info), SFV file (NAME.sfv), any piece, any recovery piece (NAME.rec01) or "
                   "a PAR2 file of it (NAME.par2, NAME.vol00+01.par2)")
      ->required()
      ->type_name("");
  AddBufferOption(*command, args->buffer_mb);
  return {command, [args] { return Verify(*args); }};
}

}  // namespace partiva::cli
