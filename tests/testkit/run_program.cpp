/*
 * Runs programs by fork and execv, with their output going to files instead of pipes. Both
 * RunProgram and StartProgram go through Start; the first waits for the child and reads its files,
 * the second leaves the child running and the wait for it to the caller. WaitForText is the
 * companion of StartProgram: it polls the output file until the child has printed something.
 */
#include "testkit/run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "testkit/temp_dir.h"

namespace partiva::testkit {

namespace {

// Starts program with args, stdin from /dev/null and stdout and stderr
// into the files named (made empty first, so they can be read at once).
pid_t Start(const std::string& program, const std::vector<std::string>& args, const std::string& out_path,
            const std::string& err_path, const std::function<void()>& in_child = {}) {
  // Done before the fork: the child opens the files without O_CREAT, and ReadFile throws for a
  // missing file, so a caller may poll as soon as Start returns.
  for (const std::string& path : {out_path, err_path}) {
    if (path != "/dev/null") WriteFile(path, "");
  }
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(out_path.c_str(), O_WRONLY | O_TRUNC);
    int err = ::open(err_path.c_str(), O_WRONLY | O_TRUNC);
    ::dup2(in, 0), ::dup2(out, 1), ::dup2(err, 2);
    // Runs after the redirection and before execv, so limits and environment changes made here
    // pass to the program.
    if (in_child) in_child();
    // execv wants the program's name first and a null pointer last. It returns only on failure,
    // and the child then ends with status 127.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

}  // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::function<void()>& in_child) {
  TempDir dir;  // output goes to files, so neither pipe can fill up and block
  const std::string out_path = dir.File("out"), err_path = dir.File("err");
  pid_t pid = Start(program, args, out_path, err_path, in_child);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ProgramResult result;
  // An exit with 3 gives 3, a kill by signal 9 gives 137.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  return result;
}

void NoLeakCheckUnderTracer() {
  const char* given = ::getenv("ASAN_OPTIONS");
  // Options already set are kept: "a=1" becomes "a=1:detect_leaks=0".
  const std::string options = given && *given ? std::string(given) + ":detect_leaks=0" : "detect_leaks=0";
  ::setenv("ASAN_OPTIONS", options.c_str(), 1);
}

int StartProgram(const std::string& program, const std::vector<std::string>& args, const std::string& out_path) {
  return Start(program, args, out_path, "/dev/null");
}

void WaitForText(const std::string& path, const std::string& text) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The whole file is read again each time, so text written in parts is found too. Running out of
  // time is not reported.
  while (ReadFile(path).find(text) == std::string::npos && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::vector<std::string> OutputLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // "a\n\nb\n" gives "a", "" and "b"; an empty text gives no lines.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace partiva::testkit
