// Runs a program as a child process and collects what it printed.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace partiva::testkit {

struct ProgramResult {
  int exit_status = -1;  // 128 + n when killed by signal n
  std::string out;
  std::string err;
};

// Runs program with args (no shell), stdin from /dev/null. in_child, when
// given, runs in the child just before the program starts (to set a limit).
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::function<void()>& in_child = {});

// For RunProgram's in_child when the program is a tracer (strace): in a
// sanitized build LeakSanitizer cannot work under a tracer and fails the
// traced program, so it is told not to look for leaks there.
void NoLeakCheckUnderTracer();

// Starts program with args (no shell) and returns at once with its process
// id: stdout goes to the file out_path, stdin and stderr to /dev/null.
int StartProgram(const std::string& program, const std::vector<std::string>& args, const std::string& out_path);

// Waits until the file at path holds text, for at most 30 seconds.
void WaitForText(const std::string& path, const std::string& text);

// text cut into lines, without their line ends.
std::vector<std::string> OutputLines(const std::string& text);

}  // namespace partiva::testkit
