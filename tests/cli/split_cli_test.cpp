// partiva-cli split end to end: the real binary, its output and exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testkit/run_program.h"
#include "testkit/small_tmpfs.h"
#include "testkit/temp_dir.h"
#include "testkit/thread_sanitizer.h"

namespace partiva {
namespace {

using testkit::ReadFile;
using testkit::RunProgram;

TEST(CliSplitTest, SplitsBesideTheSourceAndVerifies) {
  testkit::TempDir dir;
  const std::string data = testkit::RandomBytes(5000, 4);
  testkit::WriteFile(dir.File("f.bin"), data);

  auto run = RunProgram(PARTIVA_CLI_PATH, {"split", dir.File("f.bin"), "--size", "2K"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  std::vector<std::string> lines = testkit::OutputLines(run.out);
  ASSERT_EQ(lines.size(), 7u + 6u + 8u) << run.out;  // header, three blocks, report, naming and elapsed time
  EXPECT_EQ(lines[1], "Mode: Split");
  EXPECT_EQ(lines[3], "Target: " + dir.Path());  // the source's folder, no trailing separator
  EXPECT_EQ(lines[4], "Split Size: 2048 bytes");
  EXPECT_EQ(lines[5], "Buffer Size: 2048 bytes");
  EXPECT_TRUE(lines[7].ends_with(": Reading f.bin (2048 bytes)")) << lines[7];
  EXPECT_TRUE(lines[12].ends_with(": Writing f.bin.0003 (904 bytes)")) << lines[12];
  EXPECT_NE(lines[18].find(": Named: "), std::string::npos) << lines[18];
  EXPECT_TRUE(lines[19].ends_with(": Checksums and sizes match, split SUCCESSFUL!")) << lines[19];
  EXPECT_EQ(run.err, "");  // stderr is no terminal: no progress bar
  EXPECT_EQ(ReadFile(dir.File("f.bin.0001")) + ReadFile(dir.File("f.bin.0002")) + ReadFile(dir.File("f.bin.0003")),
            data);
  std::string manifest = ReadFile(dir.File("f.bin.info"));
  EXPECT_TRUE(manifest.ends_with("File List:\r\n" + dir.File("f.bin.0001") + "\r\n" + dir.File("f.bin.0002") + "\r\n" +
                                 dir.File("f.bin.0003") + "\r\n"))
      << manifest;
}

// Files of the set's name that the split cannot prove to be an earlier
// split's stay; the warning that names them reaches the terminal on stderr
// too, and the split still succeeds.
// A split that cannot fit says so before its first piece and writes nothing.
TEST(CliSplitTest, ASplitThatCannotFitRefusesAtOnce) {
  testkit::SmallTmpfs stick(1024 * 1024);
  if (!stick.Mounted()) GTEST_SKIP() << testkit::kNoTmpfsMessage;
  testkit::TempDir dir;
  testkit::WriteFile(dir.File("f.bin"), testkit::RandomBytes(3 * 1024 * 1024, 4));
  auto run = RunProgram(PARTIVA_CLI_PATH, {"split", dir.File("f.bin"), "--size", "1M", "--out", stick.Path()});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.out.find(": ERROR: The split needs 3.0 MB in " + stick.Path() + ", 1.0 MB free\n"), std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("Reading"), std::string::npos) << run.out;
  EXPECT_TRUE(testkit::FileNames(stick.Path()).empty());
}

TEST(CliSplitTest, AWarningGoesToStandardErrorAndTheSplitSucceeds) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.File("f.bin"), testkit::RandomBytes(5000, 4));
  testkit::WriteFile(dir.File("f.bin.0009"), "the user's");
  auto run = RunProgram(PARTIVA_CLI_PATH, {"split", dir.File("f.bin"), "--size", "2K"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const std::string warning = "Warning: left in the folder, not part of this split: f.bin.0009.";
  EXPECT_TRUE(run.err.starts_with("partiva-cli: " + warning)) << run.err;
  std::vector<std::string> lines = testkit::OutputLines(run.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_NE(lines[lines.size() - 3].find(": " + warning), std::string::npos) << run.out;
  EXPECT_TRUE(lines[lines.size() - 2].ends_with(": Checksums and sizes match, split SUCCESSFUL!")) << run.out;
  EXPECT_EQ(ReadFile(dir.File("f.bin.0009")), "the user's");
}

// The piece size each way of asking gives, as the header shows it.
TEST(CliSplitSlowTest, PieceSizeFromSizePiecesOrTheDefault) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.File("f.bin"), testkit::RandomBytes(5000, 5));
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "1024"},                 // the largest preset below the file's size
      {{"--pieces", "3"}, "1667"},  // 1667 + 1667 + 1666
      {{"--pieces=5000"}, "1"},
      {{"--size", "1500"}, "1500"},
      {{"--size", "2k"}, "2048"},
      {{"--size", "2KB"}, "2048"},
      {{"--size=2KiB"}, "2048"},
      {{"--size", "1M"}, "1048576"},
      {{"--size", "640MB"}, "671088640"},
      {{"--size", "2 GB"}, "2147483640"},  // the preset, not 2^31
      {{"--size", "2GB"}, "2147483640"},
      {{"--size", "1g"}, "1073741824"},
      {{"--size", "3GB"}, "3221225472"},  // one piece: larger ones are allowed
  };
  for (const auto& [options, bytes] : cases) {
    std::vector<std::string> args = {"split", dir.File("f.bin"), "--out", dir.Path(), "--buffer", "1"};
    args.insert(args.end(), options.begin(), options.end());
    auto run = RunProgram(PARTIVA_CLI_PATH, args);
    EXPECT_EQ(run.exit_status, 0) << bytes << run.err;
    std::vector<std::string> lines = testkit::OutputLines(run.out);
    ASSERT_GT(lines.size(), 4u) << bytes;
    EXPECT_EQ(lines[4], "Split Size: " + bytes + " bytes");
  }
}

TEST(CliSplitTest, UsageErrorsAndFailures) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.File("f.bin"), testkit::RandomBytes(10000, 6));
  testkit::WriteFile(dir.File("empty"), "");
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0644), 0);
  const std::string source = dir.File("f.bin");
  const std::vector<std::vector<std::string>> usage_errors = {
      {"split"},
      {"split", source, source},
      {"split", source, "--size", "1K", "--pieces", "2"},
      {"split", source, "--size"},
      {"split", source, "--size", "0"},
      {"split", source, "--size", "-5"},
      {"split", source, "--size", "2147483648K"},  // past the largest piece, 2^31 - 1 KiB
      {"split", source, "--size", "2048G"},
      {"split", source, "--size", "12 parsecs"},
      {"split", source, "--size", "1"},  // 10000 pieces
      {"split", source, "--pieces", "0"},
      {"split", source, "--pieces", "10000"},
      {"split", source, "--pieces", "3x"},
      {"split", source, "--buffer", "0"},
      {"split", source, "--buffer", "2048"},
      {"split", source, "--buffer", "lots"},
      {"split", source, "--verbose"},
      {"split", dir.File("empty")},  // no size follows from an empty file
      {"split", dir.File("empty"), "--pieces", "2"},
  };
  for (const auto& args : usage_errors) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    auto run = RunProgram(PARTIVA_CLI_PATH, args);
    EXPECT_EQ(run.exit_status, 2) << shown;
    EXPECT_NE(run.err.find("Usage: partiva-cli"), std::string::npos) << shown;
    EXPECT_EQ(run.out, "") << shown;
  }
  const std::pair<std::vector<std::string>, std::string> failures[] = {
      {{"split", dir.File("missing")}, "cannot split '" + dir.File("missing") + "': the file does not exist"},
      {{"split", dir.File("nowhere/f.bin")},
       "cannot split '" + dir.File("nowhere/f.bin") + "': the folder '" + dir.File("nowhere") + "' does not exist"},
      {{"split", dir.Path()}, "cannot split '" + dir.Path() + "': it is a folder"},
      {{"split", "/dev/stdin"}, "cannot split '/dev/stdin': it is not a regular file"},
      {{"split", dir.File("fifo")}, "cannot split '" + dir.File("fifo") + "': it is not a regular file"},
      {{"split", source, "--out", dir.File("nowhere")}, "output folder '" + dir.File("nowhere") + "' does not exist"},
      {{"split", source, "--out", source}, "output folder '" + source + "' is not a folder"},
      // A folder that takes no new files is refused before the run starts.
      {{"split", source, "--out", "/proc/self"}, "output folder '/proc/self' takes no new files: "},
  };
  for (const auto& [args, message] : failures) {
    auto run = RunProgram(PARTIVA_CLI_PATH, args);
    EXPECT_EQ(run.exit_status, 1) << message;
    EXPECT_TRUE(run.err.starts_with("partiva-cli: split: " + message)) << run.err;
    EXPECT_EQ(run.out, "") << message;  // no run header
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("f.bin.0001")));

  // An empty file splits when a size is given: no piece, but a manifest.
  auto empty = RunProgram(PARTIVA_CLI_PATH, {"split", dir.File("empty"), "--size", "1K"});
  EXPECT_EQ(empty.exit_status, 0) << empty.err;
  EXPECT_TRUE(ReadFile(dir.File("empty.info")).ends_with("File List:\r\n"));
}

// --recovery takes a whole number of recovery pieces per group, 0 to 99;
// anything else stops before the run with the usage.
TEST(CliSplitTest, RecoveryPiecesFromZeroToNinetyNine) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.File("f.bin"), testkit::RandomBytes(5000, 8));
  for (const std::string bad : {"-1", "100", "x", "1.5", "+3", "0x10"}) {
    auto run = RunProgram(PARTIVA_CLI_PATH, {"split", dir.File("f.bin"), "--size", "1K", "--recovery=" + bad});
    EXPECT_EQ(run.exit_status, 2) << bad;
    EXPECT_TRUE(run.err.starts_with("partiva-cli: split: --recovery needs a whole number from 0 to 99\n")) << run.err;
    EXPECT_NE(run.err.find("Usage: partiva-cli"), std::string::npos) << bad;
    EXPECT_EQ(run.out, "") << bad;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("f.bin.0001")));
  // A negative number after a blank is the option's value too, not an option.
  EXPECT_EQ(RunProgram(PARTIVA_CLI_PATH, {"split", dir.File("f.bin"), "--recovery", "-1"}).exit_status, 2);

  // Five pieces make one group, which gets as many recovery pieces as asked for.
  const std::pair<std::string, std::string> accepted[] = {{"0", ""}, {"1", "f.bin.rec01"}, {"99", "f.bin.rec99"}};
  for (const auto& [count, last] : accepted) {
    auto run = RunProgram(PARTIVA_CLI_PATH, {"split", dir.File("f.bin"), "--size", "1K", "--recovery", count});
    EXPECT_EQ(run.exit_status, 0) << count << run.err;
    EXPECT_NE(run.out.find("split SUCCESSFUL!"), std::string::npos) << count;
    if (!last.empty()) {
      EXPECT_TRUE(std::filesystem::exists(dir.File(last))) << count;
    }
    EXPECT_EQ(std::filesystem::exists(dir.File("f.bin.rec01")), !last.empty()) << count;
  }
}

// A folder in memory where there is room (/dev/shm), else on the disk:
// gigabytes of pieces cost a fraction there of what a disk file system takes.
std::string RoomyFolder(const testkit::TempDir& fallback, uintmax_t bytes_needed) {
  std::error_code error;
  if (std::filesystem::space("/dev/shm", error).available <= bytes_needed || error) return fallback.Path();
  std::string pattern = "/dev/shm/partiva-test-XXXXXX";
  if (!::mkdtemp(pattern.data())) return fallback.Path();
  return pattern;
}

// Pieces of 2 GiB and more (a FAT32 stick takes 4 GiB - 1): a sparse source
// of 2 GiB and a few bytes in pieces of 2^31 bytes, joined back.
TEST(CliSplitSlowTest, PiecesOfTwoGibibytesAndMore) {
  testkit::TempDir fallback;
  const std::string folder = RoomyFolder(fallback, uintmax_t{5} << 30);
  struct Cleanup {
    std::string path;
    ~Cleanup() {
      std::error_code ignored;
      if (path.starts_with("/dev/shm/")) std::filesystem::remove_all(path, ignored);
    }
  } cleanup{folder};
  const std::string source = folder + "/big";
  const int64_t size = (int64_t{1} << 31) + 5;
  testkit::MakeSparseFile(source, size);
  std::filesystem::create_directory(folder + "/out");

  auto split = RunProgram(PARTIVA_CLI_PATH, {"split", source, "--size", "2G", "--buffer", "64"});
  ASSERT_EQ(split.exit_status, 0) << split.out << split.err;
  EXPECT_NE(split.out.find("Split Size: 2147483648 bytes"), std::string::npos) << split.out;
  EXPECT_NE(split.out.find("Buffer Size: 67108864 bytes"), std::string::npos) << split.out;
  EXPECT_EQ(std::filesystem::file_size(source + ".0001"), uint64_t{1} << 31);
  EXPECT_EQ(std::filesystem::file_size(source + ".0002"), 5u);
  EXPECT_FALSE(std::filesystem::exists(source + ".0003"));

  auto join = RunProgram(PARTIVA_CLI_PATH, {"join", source + ".0002", "--out", folder + "/out", "--buffer", "64"});
  ASSERT_EQ(join.exit_status, 0) << join.out << join.err;
  EXPECT_EQ(std::filesystem::file_size(folder + "/out/big"), static_cast<uintmax_t>(size));
}

// Starts partiva-cli split of a 1 GiB sparse file in 1 MiB blocks with its
// stdout on out_fd; gives its process id.
pid_t StartSplit(const testkit::TempDir& dir, int out_fd) {
  testkit::MakeSparseFile(dir.File("big"), int64_t{1} << 30);
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0), ::dup2(out_fd, 1), ::dup2(null, 2);
    ::execl(PARTIVA_CLI_PATH, PARTIVA_CLI_PATH, "split", dir.File("big").c_str(), "--size", "1M", "--buffer", "1",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// Ctrl-C is the Cancel button, and SIGTERM is handled the same way: the run
// stops at its next test point, still closes its files, and the exit status
// says which signal cancelled it.
TEST(CliSplitTest, InterruptCancelsTheRun) {
  for (auto [signal_number, exit_status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    SCOPED_TRACE(signal_number);
    testkit::TempDir dir;
    const std::string out_path = dir.File("stdout");
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = StartSplit(dir, out);
    ::close(out);
    ASSERT_GE(pid, 0);
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ReadFile(out_path).find("Writing big.0001") == std::string::npos &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(pid, signal_number);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), exit_status);
    std::vector<std::string> lines = testkit::OutputLines(ReadFile(out_path));
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE((lines.back()).ends_with(": ERROR: Operation cancelled.")) << lines.back();
    EXPECT_EQ(ReadFile(out_path).find("Computing target checksum"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.File("big.info")));
  }
}

// A run that cannot reach its next test point (here its log waits on a full
// pipe that nobody reads) still ends at the second Ctrl-C, at once.
TEST(CliSplitTest, ASecondInterruptEndsTheProgramAtOnce) {
  if (testkit::kUnderThreadSanitizer) GTEST_SKIP() << "ThreadSanitizer holds a signal while the program is blocked";
  testkit::TempDir dir;
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ::fcntl(pipe_ends[1], F_SETPIPE_SZ, 4096);  // the smallest pipe fills after a few dozen lines
  pid_t pid = StartSplit(dir, pipe_ends[1]);
  ::close(pipe_ends[1]);
  ASSERT_GE(pid, 0);
  // Wait until the pipe has stopped filling: the program is blocked on it.
  // (It is not filled to its capacity, since a line is not split across the
  // pipe's pages.) A pause of the writer must be shorter than steady.
  const auto steady = std::chrono::seconds(2);
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int pending = -1;
  auto unchanged_since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int now_pending = 0;
    ::ioctl(pipe_ends[0], FIONREAD, &now_pending);
    if (now_pending != pending || now_pending == 0) {
      pending = now_pending;
      unchanged_since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - unchanged_since >= steady) {
      break;
    }
  }
  ::kill(pid, SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the first interrupt only asks the run to stop";
  ::kill(pid, SIGINT);
  // Not a timing goal: a program that ignored the second one would hang the suite.
  auto hang = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pid_t ended = 0;
  while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < hang) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ended != pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "partiva-cli did not end at the second interrupt";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  ::close(pipe_ends[0]);
}

}  // namespace
}  // namespace partiva
