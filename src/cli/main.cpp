// partiva-cli: the split, join and checksum runs of Partiva without a window.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace partiva::cli {

void PrintUsage(bool to_stderr) {
  std::FILE* out = to_stderr ? stderr : stdout;
  std::fputs(
      "Usage: partiva-cli COMMAND [ARGS...]\n"
      "\n"
      "Commands:\n"
      "  split SOURCE [--size SIZE | --pieces N] [--out DIR] [--buffer MB]\n"
      "                  cut SOURCE into numbered pieces, verify them and write\n"
      "                  SOURCE.info beside them\n"
      "  join PIECE [--out DIR] [--buffer MB]\n"
      "                  join the pieces of PIECE's set into one file and verify it\n"
      "  crc FILE...     print the CRC-32 of each FILE\n"
      "\n"
      "Options:\n"
      "  --help          show this text\n"
      "  --version       show the version\n"
      "\n"
      "Exit status: 0 success, 1 failure, 2 usage error, 130 cancelled.\n",
      out);
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "partiva-cli: %s\n", message.c_str());
  PrintUsage(true);
  return kExitUsage;
}

}  // namespace partiva::cli

int main(int argc, char** argv) {
  using namespace partiva::cli;
  // Time stamps in the user's date and time forms; numbers stay in the C locale.
  std::setlocale(LC_TIME, "");
  // A closed pipe on stdout (partiva-cli split ... | head) must not kill a
  // run halfway through a piece; the lost log lines are the only loss.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return UsageError("no command given");
  std::string command = args.front();
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    PrintUsage(false);
    return kExitSuccess;
  }
  if (command == "--version") {
    std::printf("partiva-cli %s\n", PARTIVA_VERSION);
    return kExitSuccess;
  }
  if (command == "crc") return RunCrcCommand(args);
  if (command == "split") return RunSplitCommand(args);
  if (command == "join") return RunJoinCommand(args);
  return UsageError("unknown command '" + command + "'");
}
