/*
 * Turns the arguments into a file to open or an exit status, using only the standard library.
 * AsksForTextOnly looks without printing, to tell whether a window is needed; ReadWindowArguments
 * prints and decides. For both, "--" ends the options.
 */
#include "window_arguments.h"

namespace {

const char kHelp[] =
    "Usage: partiva [FILE]\n"
    "The desktop window of Partiva: split a file into numbered pieces, join pieces into one file, verify and\n"
    "repair a set, and prove each run with CRC-32.\n"
    "\n"
    "FILE: a file to split, or a piece, recovery piece, manifest (.info) or SFV file of a set to join.\n"
    "\n"
    "  -h, --help   show this text\n"
    "  --version    show the version\n"
    "\n"
    "partiva-cli runs the same splits, joins, verifies and repairs without a window.\n";

// The two macros must be string literals, as they are joined to their neighbours at compile time.
const char kVersion[] = "partiva " PARTIVA_VERSION "\n" PARTIVA_COPYRIGHT
                        "\nLicense GPLv3+: GNU GPL version 3 or later.\n"
                        "This is free software: you are free to change and redistribute it.\n"
                        "There is NO WARRANTY, to the extent permitted by law.\n";

constexpr int kExitUsage = 2;

bool IsHelp(const std::string& arg) { return arg == "-h" || arg == "--help"; }

int UsageError(std::FILE* err, const std::string& message) {
  std::fprintf(err, "partiva: %s\nUsage: partiva [FILE]\nRun 'partiva --help' for more.\n", message.c_str());
  return kExitUsage;
}

}  // namespace

// True wherever the option stands before "--": "-x --help" counts, though ReadWindowArguments then
// reports -x as unknown.
bool AsksForTextOnly(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (IsHelp(arg) || arg == "--version") return true;
  }
  return false;
}

// Reads from left to right, and the first help, version or unknown option decides.
WindowArguments ReadWindowArguments(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  WindowArguments read;
  bool options_end = false;
  std::vector<std::string> files;
  for (const std::string& arg : args) {
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && IsHelp(arg)) {
      std::fputs(kHelp, out);
      read.exit_status = 0;
      return read;
    } else if (!options_end && arg == "--version") {
      std::fputs(kVersion, out);
      read.exit_status = 0;
      return read;
    } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
      // A lone "-" does not come here; it counts as a file name.
      read.exit_status = UsageError(err, "unknown option '" + arg + "'");
      return read;
    } else {
      files.push_back(arg);
    }
  }
  // Checked only after the loop, so "a b --help" still prints the help, while "a b" ends with
  // status 2.
  if (files.size() > 1) {
    read.exit_status = UsageError(err, "one file at a time: " + std::to_string(files.size()) + " were given");
    return read;
  }
  if (!files.empty()) read.file = files.front();
  return read;
}
