// partiva-cli repair FILE: rebuilds the missing and damaged pieces of the set
// that FILE (a manifest, an SFV file, a piece or a recovery piece) belongs
// to, from its recovery pieces or, where they cannot, from its PAR2 files.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "par2/par2_protected_set.h"
#include "repair/repair_set.h"

namespace partiva::cli {
namespace {

int Repair(const std::string& file) {
  if (file.empty()) throw UsageProblem("no file given");
  std::string opening = file;
  if (IsPar2FileName(opening)) {
    const Par2ProtectedSet set = SetProtectedBy(opening);
    if (!set.error.empty()) return CommandFailure("repair", set.error);
    opening = set.file;
  }
  RepairSettings settings{opening};
  return RunOnConsole([&](RunHost& host, CancelFlag& cancelled) { return RepairSet(settings, host, cancelled); });
}

}  // namespace

Command AddRepairCommand(CLI::App& cli) {
  auto file = std::make_shared<std::string>();
  CLI::App* command = cli.add_subcommand(
      "repair",
      "rebuild the missing and damaged pieces of the set that FILE belongs to from its recovery pieces or PAR2 files");
  command
      ->add_option("FILE", *file,
                   "the set's manifest (NAME.info), SFV file (NAME.sfv), any piece, any recovery piece (NAME.rec01) or "
                   "a PAR2 file of it (NAME.par2, NAME.vol00+01.par2)")
      ->required()
      ->type_name("");
  return {command, [file] { return Repair(*file); }};
}

}  // namespace partiva::cli
