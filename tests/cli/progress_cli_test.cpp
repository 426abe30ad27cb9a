// partiva-cli's progress line on a terminal (a pseudo-terminal here).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

struct TerminalRun {
  int exit_status = -1;
  std::string out;       // stdout, a file
  std::string terminal;  // what stderr, the terminal, received
};

// Runs partiva-cli with args, its stderr on a terminal of columns columns.
TerminalRun RunOnTerminal(const std::vector<std::string>& args, unsigned short columns) {
  testkit::TempDir dir;
  const std::string out_path = dir.File("out");
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0), ::dup2(out, 1), ::dup2(slave, 2);
    ::close(master);
    std::vector<char*> argv{const_cast<char*>(PARTIVA_CLI_PATH)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(PARTIVA_CLI_PATH, argv.data());
    ::_exit(127);
  }
  ::close(slave);
  TerminalRun run;
  // Read until the program's end closes the terminal (EIO), so that it never
  // waits on a full terminal.
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      run.terminal.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = testkit::ReadFile(out_path);
  return run;
}

// The line shows the bar and the phase's bytes done of its total while the
// run goes, each phase under its name, and is erased at its end: the
// terminal is left with the log's last lines, not a bar below the verdict.
TEST(CliProgressTest, TheLineShowsTheBytesAndIsErasedAtTheEnd) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.File("f.bin"), testkit::RandomBytes(3 << 20, 7));
  TerminalRun run = RunOnTerminal({"split", dir.File("f.bin"), "--size", "1M", "--buffer", "1"}, 80);
  ASSERT_EQ(run.exit_status, 0) << run.terminal;
  EXPECT_NE(run.out.find("split SUCCESSFUL!"), std::string::npos);
  EXPECT_NE(run.terminal.find("100%  Copying: 3.0 MB of 3.0 MB"), std::string::npos) << run.terminal;
  EXPECT_NE(run.terminal.find("  0%  Checking the pieces: 0 bytes of 3.0 MB"), std::string::npos) << run.terminal;

  std::filesystem::create_directory(dir.File("out"));
  TerminalRun join = RunOnTerminal({"join", dir.File("f.bin.0001"), "--out", dir.File("out")}, 80);
  ASSERT_EQ(join.exit_status, 0) << join.terminal;
  EXPECT_NE(join.terminal.find("100%  Copying: 3.0 MB of 3.0 MB"), std::string::npos) << join.terminal;
  EXPECT_NE(join.terminal.find("Checking the joined file: "), std::string::npos) << join.terminal;
  EXPECT_TRUE(join.terminal.ends_with("\r\033[K")) << join.terminal;
  EXPECT_TRUE(run.terminal.ends_with("\r\033[K")) << run.terminal;
  EXPECT_EQ(run.terminal.find('\n'), std::string::npos) << run.terminal;
}

}  // namespace
}  // namespace partiva
