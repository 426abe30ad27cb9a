// A split that does not finish, whatever stops it, leaves nothing that a
// join would take: its pieces keep temporary names until the run succeeded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::ReadFile;

// Starts partiva-cli split of a 256 MiB sparse file in 1 MiB pieces, its
// stdout into out_path; the child first sets a file-size limit when one is given.
pid_t StartSplit(const testkit::TempDir& dir, const std::string& out_path, rlim_t size_limit) {
  testkit::MakeSparseFile(dir.File("big"), int64_t{256} << 20);
  std::filesystem::create_directory(dir.File("pieces"));
  testkit::WriteFile(out_path, "");
  pid_t pid = ::fork();
  if (pid == 0) {
    if (size_limit != RLIM_INFINITY) {
      rlimit limit{size_limit, size_limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    int null = ::open("/dev/null", O_RDWR);
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(null, 0), ::dup2(out, 1), ::dup2(null, 2);
    ::execl(PARTIVA_CLI_PATH, PARTIVA_CLI_PATH, "split", dir.File("big").c_str(), "--size", "1M", "--buffer", "1",
            "--out", dir.File("pieces").c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

void WaitForSecondPiece(const std::string& out_path) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ReadFile(out_path).find("Writing big.0002") == std::string::npos &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(UnfinishedSplit, LeavesNothingAJoinTakes) {
  struct Case {
    const char* what;
    rlim_t size_limit;
    int signal_number;  // sent once the second piece is begun; 0: none
  };
  const Case cases[] = {
      {"killed mid-piece", RLIM_INFINITY, SIGKILL},
      {"interrupted (Cancel)", RLIM_INFINITY, SIGINT},
      {"stopped by a full disk", (1 << 20) - 4096, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::TempDir dir;
    const std::string out_path = dir.File("stdout");
    pid_t pid = StartSplit(dir, out_path, c.size_limit);
    ASSERT_GT(pid, 0);
    if (c.signal_number != 0) {
      WaitForSecondPiece(out_path);
      ::kill(pid, c.signal_number);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(ReadFile(out_path).find("SUCCESSFUL"), std::string::npos);

    std::filesystem::create_directory(dir.File("joined"));
    for (const std::string& piece : {"big.0001", "big.0002"}) {
      EXPECT_FALSE(std::filesystem::exists(dir.File("pieces/" + piece))) << piece;
      testkit::ProgramResult join =
          testkit::RunProgram(PARTIVA_CLI_PATH, {"join", dir.File("pieces/" + piece), "--out", dir.File("joined")});
      EXPECT_NE(join.exit_status, 0) << join.out << join.err;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("joined")));
  }
}

}  // namespace
}  // namespace partiva
