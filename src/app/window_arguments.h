// The window's command line: "partiva [FILE]", and --help and --version as
// partiva-cli answers them. Read before the window's toolkit starts, so that
// both work without a display.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

struct WindowArguments {
  // Set when the program ends here: 0 after --help or --version, 2 after a
  // wrong argument.
  std::optional<int> exit_status;
  std::string file;  // the file to open, if one was given
};

// args: what follows the program's name, the toolkit's own options already
// taken out, except for --help and --version, which are answered first.
// Writes the help or the version to out, a usage error to err.
WindowArguments ReadWindowArguments(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

// Whether args ask only for --help or --version, so that no window (and no
// display) is needed.
bool AsksForTextOnly(const std::vector<std::string>& args);
