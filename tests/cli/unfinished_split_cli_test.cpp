// A split that does not finish, whatever stops it, leaves nothing that a
// join would take: its pieces keep temporary names until the run succeeded,
// in the work folder that a resume goes on from.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::ReadFile;

// Starts partiva-cli split of a 256 MiB sparse file in pieces of piece_size, its
// stdout into out_fd; the child first sets a file-size limit when one is given.
pid_t StartSplit(const testkit::TempDir& dir, int out_fd, rlim_t size_limit, const char* piece_size = "1M") {
  testkit::MakeSparseFile(dir.File("big"), int64_t{256} << 20);
  std::filesystem::create_directories(dir.File("pieces"));
  pid_t pid = ::fork();
  if (pid == 0) {
    if (size_limit != RLIM_INFINITY) {
      rlimit limit{size_limit, size_limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0), ::dup2(out_fd, 1), ::dup2(null, 2);
    ::execl(PARTIVA_CLI_PATH, PARTIVA_CLI_PATH, "split", dir.File("big").c_str(), "--size", piece_size, "--buffer", "1",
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

TEST(UnfinishedSplitTest, LeavesNothingAJoinTakes) {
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
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = StartSplit(dir, out, c.size_limit);
    ::close(out);
    ASSERT_GT(pid, 0);
    if (c.signal_number != 0) {
      WaitForSecondPiece(out_path);
      ::kill(pid, c.signal_number);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(ReadFile(out_path).find("SUCCESSFUL"), std::string::npos);

    std::filesystem::create_directory(dir.File("joined"));
    for (const char* piece : {"big.0001", "big.0002"}) {
      EXPECT_FALSE(std::filesystem::exists(dir.File(std::string("pieces/") + piece))) << piece;
      testkit::ProgramResult join = testkit::RunProgram(
          PARTIVA_CLI_PATH, {"join", dir.File(std::string("pieces/") + piece), "--out", dir.File("joined")});
      EXPECT_NE(join.exit_status, 0) << join.out << join.err;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("joined")));
  }
}

// A split killed or interrupted after its first piece keeps it for a resume:
// a plain split refuses and names both ways on, another size is named, and
// --resume ends in a set that verifies.
TEST(UnfinishedSplitTest, ResumesFromTheCommandLine) {
  for (int signal_number : {SIGKILL, SIGINT}) {
    SCOPED_TRACE(signal_number);
    testkit::TempDir dir;
    const std::string out_path = dir.File("stdout");
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = StartSplit(dir, out, RLIM_INFINITY);
    ::close(out);
    ASSERT_GT(pid, 0);
    WaitForSecondPiece(out_path);
    ::kill(pid, signal_number);
    ::waitpid(pid, nullptr, 0);
    const std::string pieces = dir.File("pieces");
    if (signal_number == SIGINT) {
      EXPECT_NE(ReadFile(out_path).find(" of 256 MB of this split for a resume: partiva-cli split '" + dir.File("big") +
                                        "' --size 1M --out '" + pieces + "' --resume (--discard removes it)"),
                std::string::npos)
          << ReadFile(out_path);
    }
    const auto split = [&](std::vector<std::string> more) {
      std::vector<std::string> args = {"split", dir.File("big"), "--buffer", "1", "--out", pieces};
      args.insert(args.end(), more.begin(), more.end());
      return testkit::RunProgram(PARTIVA_CLI_PATH, args);
    };
    testkit::ProgramResult plain = split({"--size", "1M"});
    EXPECT_EQ(plain.exit_status, 1);
    EXPECT_NE(plain.out.find("split again with --resume to go on, or with --discard to start over"), std::string::npos)
        << plain.out;
    testkit::ProgramResult other = split({"--size", "2M", "--resume"});
    EXPECT_EQ(other.exit_status, 1);
    EXPECT_NE(other.out.find("ERROR: the interrupted split of big used pieces of 1 MiB: resume with --size 1M, or "
                             "--discard"),
              std::string::npos)
        << other.out;
    testkit::ProgramResult resumed = split({"--size", "1M", "--resume"});
    EXPECT_EQ(resumed.exit_status, 0) << resumed.out;
    EXPECT_NE(resumed.out.find("Resuming the split after "), std::string::npos) << resumed.out;
    testkit::ProgramResult verify = testkit::RunProgram(PARTIVA_CLI_PATH, {"verify", pieces + "/big.info"});
    EXPECT_EQ(verify.exit_status, 0) << verify.out;
    testkit::ProgramResult again = split({"--size", "1M", "--resume"});
    EXPECT_EQ(again.exit_status, 1);
    EXPECT_NE(again.out.find("ERROR: no interrupted split of big in " + pieces + " to resume"), std::string::npos)
        << again.out;
  }
}

// A split held up mid-run (its log waits on a pipe nobody reads) beside an
// earlier, complete set of the same name: a join of that name is refused
// while the split runs, as it could mix the two sets.
TEST(UnfinishedSplitTest, ASetBeingWrittenIsNotJoined) {
  testkit::TempDir dir;
  std::filesystem::create_directories(dir.File("pieces"));
  testkit::WriteFile(dir.File("pieces/big.0001"), "earlier");
  testkit::WriteFile(dir.File("pieces/big.0002"), "set");
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  // Pieces small enough that the log fills the pipe long before the end.
  pid_t pid = StartSplit(dir, pipe_ends[1], RLIM_INFINITY, "64K");
  ::close(pipe_ends[1]);
  ASSERT_GT(pid, 0);
  // The pipe stops growing once the split is blocked on it.
  int pending = -1, before = -2;
  for (auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       pending != before && std::chrono::steady_clock::now() < give_up;) {
    before = pending;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::ioctl(pipe_ends[0], FIONREAD, &pending);
  }
  std::filesystem::create_directory(dir.File("joined"));
  testkit::ProgramResult join =
      testkit::RunProgram(PARTIVA_CLI_PATH, {"join", dir.File("pieces/big.0001"), "--out", dir.File("joined")});
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(pipe_ends[0]);
  EXPECT_EQ(join.exit_status, 1);
  EXPECT_NE(join.out.find("is being written by another run of Partiva"), std::string::npos) << join.out;
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("joined")));
}

}  // namespace
}  // namespace partiva
