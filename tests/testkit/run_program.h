// Runs a program as a child process and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace partiva::testkit {

struct ProgramResult {
  int exit_status = -1;  // 128 + n when killed by signal n
  std::string out;
  std::string err;
};

// Runs program with args (no shell), stdin from /dev/null.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args);

// text cut into lines, without their line ends.
std::vector<std::string> OutputLines(const std::string& text);

}  // namespace partiva::testkit
