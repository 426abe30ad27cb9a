// partiva-cli and its standard streams: closed ones, an output that cannot be
// written, and a file-size limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testkit/file_size_limit.h"
#include "testkit/run_program.h"
#include "testkit/split_folder.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::ReadFile;
using testkit::RunProgram;

// A closed stdout (partiva-cli join a.0001 >&-) is not taken by the file the
// run writes: the joined file holds the pieces and nothing of the log.
TEST(CliStreams, ClosedStandardStreamsAreNotTakenByTheRunsFiles) {
  testkit::TempDir dir;
  const std::string data = testkit::RandomBytes(3000, 9);
  testkit::WriteFile(dir.File("a.0001"), data.substr(0, 2000));
  testkit::WriteFile(dir.File("a.0002"), data.substr(2000));
  for (const std::vector<int>& closed : {std::vector<int>{1}, {0, 1, 2}}) {
    SCOPED_TRACE(closed.size());
    auto run = RunProgram(PARTIVA_CLI_PATH, {"join", dir.File("a.0001")}, [&] {
      for (int fd : closed) ::close(fd);
    });
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir.File("a")), data);
    EXPECT_EQ(run.out, "");
  }
}

// stdout on a full device: every command says so and fails, also when its
// run succeeded; the run's files are made as without the log.
TEST(CliStreams, AnOutputThatCannotBeWrittenFailsEveryCommand) {
  testkit::SplitFolder set;
  set.Manifest();
  testkit::TempDir out;
  const std::vector<std::vector<std::string>> commands = {
      {"crc", set.Path("doc.bin.0001")},
      {"verify", set.Path("doc.bin.info")},
      {"join", set.Path("doc.bin.0001"), "--out", out.Path()},
      {"split", set.Path("doc.bin.0001"), "--size", "300", "--out", out.Path()},
      {"--version"},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args.front());
    auto run = RunProgram(PARTIVA_CLI_PATH, args, [] {
      int full = ::open("/dev/full", O_WRONLY);
      ::dup2(full, STDOUT_FILENO);
    });
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(run.err.ends_with("partiva-cli: write error: No space left on device\n")) << run.err;
  }
  EXPECT_EQ(ReadFile(out.File("doc.bin")), set.data);
  EXPECT_EQ(ReadFile(out.File("doc.bin.0001.0004")), set.data.substr(900, 100));
}

// A run cancelled by SIGTERM keeps its exit status when its log was lost too.
TEST(CliStreams, AnInterruptedRunKeepsItsStatusWhenTheOutputFails) {
  testkit::TempDir dir;
  testkit::MakeSparseFile(dir.File("big"), int64_t{1} << 30);
  std::filesystem::create_directory(dir.File("out"));
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int full = ::open("/dev/full", O_WRONLY);
    int err = ::open(dir.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(full, STDOUT_FILENO), ::dup2(err, STDERR_FILENO);
    ::execl(PARTIVA_CLI_PATH, PARTIVA_CLI_PATH, "split", dir.File("big").c_str(), "--size", "1M", "--buffer", "1",
            "--out", dir.File("out").c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The run is under way once its first piece is being written (in a work
  // folder of the run's own inside the output folder).
  auto piece_started = [&] {
    try {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.File("out"))) {
        if (entry.path().filename().string().find("big.0001") != std::string::npos) return true;
      }
    } catch (const std::filesystem::filesystem_error&) {  // a file went while the folder was listed
    }
    return false;
  };
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!piece_started() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 143);
  EXPECT_TRUE(ReadFile(dir.File("err")).ends_with("partiva-cli: write error: No space left on device\n"));
}

// A file-size limit (ulimit -f) cuts the piece's write short: the run fails
// with the system's reason instead of the program being killed, and leaves
// nothing behind: no piece, no temporary.
TEST(CliStreams, AFileSizeLimitFailsTheRunCleanly) {
  testkit::TempDir dir;
  std::filesystem::create_directory(dir.File("out"));
  testkit::WriteFile(dir.File("f.bin"), testkit::RandomBytes(3 << 20, 8));
  auto run = testkit::RunProgramUnderFileSizeLimit(
      1 << 20, PARTIVA_CLI_PATH,
      {"split", dir.File("f.bin"), "--size", "2M", "--buffer", "1", "--out", dir.File("out")});
  EXPECT_EQ(run.exit_status, 1) << run.err;
  std::vector<std::string> lines = testkit::OutputLines(run.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("ERROR: "), std::string::npos) << lines.back();
  EXPECT_NE(lines.back().find("File too large"), std::string::npos) << lines.back();
  EXPECT_EQ(run.out.find("SUCCESSFUL"), std::string::npos);
  EXPECT_EQ(testkit::FileNames(dir.File("out")), std::vector<std::string>{});
}

}  // namespace
}  // namespace partiva
