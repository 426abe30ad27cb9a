// partiva-cli: the split, join, verify, repair, PAR2 and checksum runs of Partiva without a window.
#include <CLI/CLI.hpp>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/standard_streams.h"
#include "support/shown_text.h"

namespace partiva::cli {
namespace {

// The command whose arguments were read, or nothing.
const CLI::App* ChosenCommand(const CLI::App& cli) {
  const auto chosen = cli.get_subcommands();
  return chosen.empty() ? nullptr : chosen.front();
}

// Prints "partiva-cli: [<command>: ]<message>", the command's usage line and
// where to find more on stderr; gives 2.
int UsageError(const CLI::App& cli, const std::string& message) {
  const CLI::App* command = ChosenCommand(cli);
  const std::string name = command ? "partiva-cli " + command->get_name() : "partiva-cli";
  const auto formatter = std::dynamic_pointer_cast<CLI::Formatter>(cli.get_formatter());
  FlushStandardOutput();
  std::fprintf(stderr, "partiva-cli: %s%s\n%sRun '%s --help' for more.\n",
               command ? (command->get_name() + ": ").c_str() : "", EscapeControlCharacters(message).c_str(),
               formatter->make_usage(command ? command : &cli, name).c_str(), name.c_str());
  return kExitUsage;
}

// The message for a parse error, saying which command is unknown where the
// library would only say that one is required.
std::string ParseErrorMessage(const CLI::App& cli, const CLI::ParseError& error, int argc, char** argv) {
  if (!ChosenCommand(cli) && dynamic_cast<const CLI::RequiredError*>(&error)) {
    if (argc < 2) return "no command given";
    if (argv[1][0] != '-') return "unknown command '" + std::string(argv[1]) + "'";
  }
  return error.what();
}

// Every command's help ends with this, the program's own too.
constexpr char kGeneralFooter[] =
    "Each command takes --help. Exit status: 0 success, 1 failure, 2 usage error, 130 cancelled by Ctrl-C, "
    "143 by SIGTERM.";

// One for each command, each as the man page's EXAMPLES give it.
constexpr char kExamples[] =
    "Examples:\n"
    "  partiva-cli split movie.avi --size \"640 MB\" --sfv\n"
    "  partiva-cli join movie.avi.0001 --out /media/backup\n"
    "  partiva-cli verify movie.avi.info\n"
    "  partiva-cli repair movie.avi.rec01\n"
    "  partiva-cli par2 movie.avi.info --share 5\n"
    "  partiva-cli crc movie.avi movie.avi.0001\n"
    "\n";

void DescribeProgram(CLI::App& cli) {
  cli.description("Split a file into numbered pieces, join pieces into one file, and prove each run with CRC-32.");
  cli.footer(kGeneralFooter);
  cli.set_help_flag("-h,--help", "show this text");
  // The first line alone names the version, for scripts that read it.
  cli.set_version_flag("--version",
                       std::string("partiva-cli ") + PARTIVA_VERSION +
                           "\n" PARTIVA_COPYRIGHT
                           "\nLicense GPLv3+: GNU GPL version 3 or later.\n"
                           "This is free software: you are free to change and redistribute it.\n"
                           "There is NO WARRANTY, to the extent permitted by law.",
                       "show the version");
  cli.require_subcommand(1);
  cli.get_formatter()->label("REQUIRED", "");
  cli.get_formatter()->column_width(22);
}

// Reads the arguments and runs the command they name; gives the exit status.
int RunCommandLine(int argc, char** argv) {
  CLI::App cli("", "partiva-cli");
  DescribeProgram(cli);
  const Command commands[] = {AddSplitCommand(cli),  AddJoinCommand(cli), AddVerifyCommand(cli),
                              AddRepairCommand(cli), AddPar2Command(cli), AddCrcCommand(cli)};
  // After the commands, which took the general footer alone when they were added.
  cli.footer(std::string(kExamples) + kGeneralFooter);
  if (argc == 2 && std::string(argv[1]) == "help") {
    std::fputs(cli.help().c_str(), stdout);
    return kExitSuccess;
  }
  try {
    cli.parse(argc, argv);
    for (const Command& command : commands) {
      if (command.app->parsed()) return command.run();
    }
    return UsageError(cli, "no command given");
  } catch (const CLI::Success& done) {  // --help or --version
    // Through stdio like every other output, so that a failed write is seen.
    std::ostringstream text;
    const int status = cli.exit(done, text);
    std::fputs(text.str().c_str(), stdout);
    return status;
  } catch (const CLI::ParseError& error) {
    return UsageError(cli, ParseErrorMessage(cli, error, argc, argv));
  } catch (const UsageProblem& problem) {
    return UsageError(cli, problem.what());
  }
}

}  // namespace
}  // namespace partiva::cli

int main(int argc, char** argv) {
  using namespace partiva::cli;
  OpenClosedStandardStreams();
  // Time stamps in the user's date and time forms; numbers stay in the C locale.
  std::setlocale(LC_TIME, "");
  // A closed pipe on stdout (partiva-cli split ... | head) must not kill a
  // run halfway through a piece: the run ends with its verdict, and the exit
  // status then reports the lost output.
  std::signal(SIGPIPE, SIG_IGN);
  // A file-size limit (ulimit -f) must cut the write short with "File too
  // large", which the run reports and cleans up after, instead of killing
  // the program with a temporary left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  return CloseStandardOutput(RunCommandLine(argc, argv));
}
