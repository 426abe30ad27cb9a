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
#include "par2/par2_step.h"
#include "protect/par2_set_run.h"

namespace partiva::cli {
namespace {

struct Par2Arguments {
  std::string file;
  std::string share = "10";
  std::optional<std::string> threads;
};

int Par2(const Par2Arguments& args) {
  if (args.file.empty()) throw UsageProblem("no file given");
  Par2SetSettings settings{args.file, Par2ShareArgument("--share", args.share)};
  settings.threads = ThreadsArgument(args.threads);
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

void AddThreadsOption(CLI::App& command, std::optional<std::string>& text) {
  command
      .add_option("--threads", text, "threads that make the PAR2 files (default: one on every core this may run on)")
      ->type_name("N");
}

int ThreadsArgument(const std::optional<std::string>& text) {
  if (!text) return 0;
  std::optional<int64_t> count = ParseWholeNumber(*text);
  if (!count || *count < 1 || *count > kMaxThreads) {
    throw UsageProblem("--threads needs a whole number from 1 to " + std::to_string(kMaxThreads));
  }
  return static_cast<int>(*count);
}

Command AddPar2Command(CLI::App& cli) {
  auto args = std::make_shared<Par2Arguments>();
  CLI::App* command = cli.add_subcommand(
      "par2",
      "check the set that FILE belongs to and write PAR2 files for it, which any par2 client can verify "
      "and repair the set with");
  command->add_option("FILE", args->file, "the set's manifest (NAME.info), SFV file (NAME.sfv) or any piece")
      ->required()
      ->type_name("");
  command
      ->add_option("--share", args->share, "recovery data as a share of the set's size, 1 to 100 percent (default 10)")
      ->type_name("PERCENT");
  AddThreadsOption(*command, args->threads);
  return {command, [args] { return Par2(*args); }};
}

}  // namespace partiva::cli
