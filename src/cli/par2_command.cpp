// partiva-cli par2 FILE [--share PERCENT]: writes PAR2 files (NAME.par2 and
// NAME.volXX+YY.par2) for the set that FILE (a manifest, an SFV file or any
// piece) belongs to, after checking its pieces against its lists in the same
// pass, so that any par2 client can verify and repair the set.
#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/number_argument.h"
#include "par2/par2_set_run.h"
#include "par2/par2_step.h"

namespace partiva::cli {
namespace {

struct Par2Arguments {
  std::string file;
  std::string share = "10";
};

int Par2(const Par2Arguments& args) {
  if (args.file.empty()) throw UsageProblem("no file given");
  Par2SetSettings settings{args.file, Par2ShareArgument("--share", args.share)};
  return RunOnConsole([&](RunHost& host, CancelFlag& cancelled) { return WritePar2ForSet(settings, host, cancelled); });
}

}  // namespace

int Par2ShareArgument(const std::string& option, const std::string& text) {
  std::optional<int64_t> percent = ParseWholeNumber(text);
  if (!percent || *percent < 1 || *percent > kMaxPar2Percent) {
    throw UsageProblem(option + " needs a whole number from 1 to " + std::to_string(kMaxPar2Percent));
  }
  return static_cast<int>(*percent);
}

Command AddPar2Command(CLI::App& cli) {
  auto args = std::make_shared<Par2Arguments>();
  CLI::App* command = cli.add_subcommand(
      "par2", "check the set that FILE belongs to and write PAR2 files for it, which any par2 client can verify "
              "and repair the set with");
  command->add_option("FILE", args->file, "the set's manifest (NAME.info), SFV file (NAME.sfv) or any piece")
      ->required()
      ->type_name("");
  command->add_option("--share", args->share, "recovery data as a share of the set's size, 1 to 100 percent (default 10)")
      ->type_name("PERCENT");
  return {command, [args] { return Par2(*args); }};
}

}  // namespace partiva::cli
