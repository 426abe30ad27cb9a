// partiva-cli and its standard streams: closed ones, an output that cannot be
// written, a file-size limit, and the data itself through pipes (split -,
// join --stdout).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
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
TEST(CliStreamsTest, ClosedStandardStreamsAreNotTakenByTheRunsFiles) {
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

// A closed stream that carries the run's data is refused, as cat refuses
// it: /dev/null in its place would make an empty set, or a join that calls
// itself successful with its bytes gone. Nothing is written.
TEST(CliStreamsTest, AClosedDataStreamIsRefused) {
  testkit::SplitFolder set;
  set.Manifest();
  testkit::TempDir out;
  const std::vector<std::string> before = testkit::FileNames(set.dir.Path());
  struct Case {
    std::vector<std::string> args;
    int closed;
    std::string message;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {{"join", set.Path("doc.bin.0001"), "--stdout"}, STDOUT_FILENO, "partiva-cli: join: standard output is closed\n"},
      {{"split", "-", "--size", "1K", "--name", "x", "--out", out.Path()}, STDIN_FILENO,
       "partiva-cli: split: standard input is closed\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    auto run = RunProgram(PARTIVA_CLI_PATH, c.args, [&] { ::close(c.closed); });
    EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(testkit::FileNames(out.Path()), std::vector<std::string>{});
  EXPECT_EQ(testkit::FileNames(set.dir.Path()), before);
}

// stdout on a full device: every command says so and fails, also when its
// run succeeded; the run's files are made as without the log.
TEST(CliStreamsTest, AnOutputThatCannotBeWrittenFailsEveryCommand) {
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
TEST(CliStreamsTest, AnInterruptedRunKeepsItsStatusWhenTheOutputFails) {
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
TEST(CliStreamsTest, AFileSizeLimitFailsTheRunCleanly) {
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

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A run's error line reaches standard error once, whatever becomes of the
// log: sent to /dev/null, sent with standard error to one pipe (2>&1), or
// itself on standard error because the data takes standard output.
TEST(CliStreamsTest, TheErrorLineReachesStandardErrorOnce) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.File("a.bin"), testkit::RandomBytes(2500000, 4));
  ASSERT_EQ(RunProgram(PARTIVA_CLI_PATH, {"split", dir.File("a.bin"), "--size", "1M"}).exit_status, 0);
  std::filesystem::resize_file(dir.File("a.bin.0002"), 1000);  // the manifest says 1 MB
  const std::string piece = dir.File("a.bin.0001");
  const auto log_to_null = [] {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
  };
  const auto log_with_errors = [] { ::dup2(STDOUT_FILENO, STDERR_FILENO); };
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::function<void()> in_child;
    bool on_stdout;  // where the one error line is found: stdout (2>&1) or stderr
  };
  const std::vector<Case> cases = {
      {">/dev/null", {"join", piece, "--out", dir.File("out")}, log_to_null, false},
      {"2>&1", {"join", piece, "--out", dir.File("out")}, log_with_errors, true},
      {"--stdout >/dev/null", {"join", piece, "--stdout"}, log_to_null, false},
  };
  std::filesystem::create_directory(dir.File("out"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = RunProgram(PARTIVA_CLI_PATH, c.args, c.in_child);
    EXPECT_EQ(run.exit_status, 1) << run.err;
    const std::string& where = c.on_stdout ? run.out : run.err;
    EXPECT_EQ(Count(where, "ERROR: "), 1u) << where;
    EXPECT_NE(where.find("a.bin.0002"), std::string::npos) << where;
    if (!c.on_stdout) {
      EXPECT_EQ(run.out, "");
    }
  }
}

// A failed run that knows what to do about it says so on standard error
// too, once, beside its error line: the log does not hold it.
TEST(CliStreamsTest, TheNextStepReachesStandardErrorOnce) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.File("a.bin"), testkit::RandomBytes(2500000, 5));
  ASSERT_EQ(RunProgram(PARTIVA_CLI_PATH, {"split", dir.File("a.bin"), "--size", "1M", "--recovery", "1"}).exit_status,
            0);
  std::filesystem::remove(dir.File("a.bin.0002"));
  const auto log_to_null = [] {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
  };
  const auto log_with_errors = [] { ::dup2(STDOUT_FILENO, STDERR_FILENO); };
  for (const auto& [what, in_child, on_stdout] : {std::tuple{">/dev/null", std::function<void()>(log_to_null), false},
                                                  std::tuple{"2>&1", std::function<void()>(log_with_errors), true}}) {
    SCOPED_TRACE(what);
    auto run = RunProgram(PARTIVA_CLI_PATH, {"verify", dir.File("a.bin.0001")}, in_child);
    EXPECT_EQ(run.exit_status, 1) << run.err;
    const std::string& where = on_stdout ? run.out : run.err;
    EXPECT_EQ(Count(where, "partiva-cli: Repair can rebuild them."), 1u) << where;
    EXPECT_EQ(Count(where, "Repair can rebuild them."), 1u) << where;
  }
  // A run that succeeds has no next step to say.
  auto run = RunProgram(PARTIVA_CLI_PATH, {"repair", dir.File("a.bin.0001")});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  run = RunProgram(PARTIVA_CLI_PATH, {"verify", dir.File("a.bin.0001")});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err.find("partiva-cli:"), std::string::npos) << run.err;
}

// The data's pipes go through bash, where pipefail sees each program's status.
testkit::ProgramResult RunScript(const std::string& script) {
  return RunProgram("/bin/bash", {"-c", "set -o pipefail; " + script});
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// A tree of files through tar into a split of standard input, and back out
// of a join into standard output through tar: the restore is the tree.
TEST(CliStreamsTest, ATarRoundTripThroughBothPipes) {
  if (!std::filesystem::exists("/usr/bin/tar") && !std::filesystem::exists("/bin/tar")) GTEST_SKIP() << "no tar";
  testkit::TempDir dir;
  std::filesystem::create_directories(dir.File("tree/sub"));
  std::filesystem::create_directories(dir.File("set"));
  std::filesystem::create_directories(dir.File("restore"));
  const std::string big = testkit::RandomBytes(2500000, 4), small = testkit::RandomBytes(777, 5);
  testkit::WriteFile(dir.File("tree/big.bin"), big);
  testkit::WriteFile(dir.File("tree/sub/small.txt"), small);
  const std::string cli = Quoted(PARTIVA_CLI_PATH);
  for (const std::string extra : {"--recovery 1", "--sfv"}) {
    SCOPED_TRACE(extra);
    auto run = RunScript("tar c -C " + Quoted(dir.Path()) + " tree | " + cli + " split - --size 1M --name tree.tar " +
                         extra + " --out " + Quoted(dir.File("set")) + " >/dev/null && " + cli + " join " +
                         Quoted(dir.File("set/tree.tar.0002")) + " --stdout 2>" + Quoted(dir.File("log")) +
                         " | tar x -C " + Quoted(dir.File("restore")));
    EXPECT_EQ(run.exit_status, 0) << run.err << ReadFile(dir.File("log"));
    EXPECT_TRUE(ReadFile(dir.File("restore/tree/big.bin")) == big);
    EXPECT_EQ(ReadFile(dir.File("restore/tree/sub/small.txt")), small);
    // The log went to standard error, naming where the bytes went.
    EXPECT_NE(ReadFile(dir.File("log")).find("Target: standard output"), std::string::npos);
  }
}

// A reader that closes early ends the join with a write error and status 1,
// not a death by SIGPIPE; a set with only a manifest and a damaged piece
// writes nothing at all; loose pieces with nothing to check them are refused.
TEST(CliStreamsTest, AJoinIntoStandardOutputFailsLoudly) {
  testkit::TempDir dir;
  std::filesystem::create_directories(dir.File("set"));
  testkit::WriteFile(dir.File("data"), testkit::RandomBytes(3 << 20, 6));
  auto split = RunProgram(PARTIVA_CLI_PATH, {"split", dir.File("data"), "--size", "1M", "--out", dir.File("set")});
  ASSERT_EQ(split.exit_status, 0) << split.out;
  const std::string cli = Quoted(PARTIVA_CLI_PATH), piece = Quoted(dir.File("set/data.0001"));

  auto early = RunScript(cli + " join " + piece + " --stdout 2>" + Quoted(dir.File("err")) +
                         " | head -c 10 >/dev/null; echo ${PIPESTATUS[0]}");
  EXPECT_EQ(early.out, "1\n");
  EXPECT_NE(ReadFile(dir.File("err")).find("ERROR: write error on 'standard output': Broken pipe"), std::string::npos)
      << ReadFile(dir.File("err"));

  std::string damaged = ReadFile(dir.File("set/data.0003"));
  damaged[100] ^= 1;
  testkit::WriteFile(dir.File("set/data.0003"), damaged);
  auto nothing = RunProgram(PARTIVA_CLI_PATH, {"join", dir.File("set/data.0001"), "--stdout"});
  EXPECT_EQ(nothing.exit_status, 1);
  EXPECT_EQ(nothing.out, "");
  EXPECT_NE(nothing.err.find("Nothing was written to standard output, join FAILED!"), std::string::npos) << nothing.err;

  std::filesystem::remove(dir.File("set/data.info"));
  auto loose = RunProgram(PARTIVA_CLI_PATH, {"join", dir.File("set/data.0001"), "--stdout"});
  EXPECT_EQ(loose.exit_status, 1);
  EXPECT_EQ(loose.out, "");
  EXPECT_NE(loose.err.find("has no manifest, SFV file or recovery pieces"), std::string::npos) << loose.err;
}

// Another split's recovery piece in place of a deleted piece's, beside an SFV
// file alone: the rebuilt piece would be the other file's, so nothing goes
// out and the status is 1.
TEST(CliStreamsTest, AJoinIntoStandardOutputWritesNothingTheSfvContradicts) {
  testkit::TempDir dir;
  std::string data = testkit::RandomBytes(3000000, 8);
  for (const char* folder : {"good", "other"}) {
    std::filesystem::create_directories(dir.File(folder));
    testkit::WriteFile(dir.File(std::string(folder) + "/a.bin"), data);
    auto split = RunProgram(PARTIVA_CLI_PATH, {"split", dir.File(std::string(folder) + "/a.bin"), "--size", "1M",
                                               "--sfv", "--recovery", "1"});
    ASSERT_EQ(split.exit_status, 0) << split.out;
    data[1500000] ^= 1;  // the other split's original differs inside piece 2
  }
  std::filesystem::remove(dir.File("good/a.bin.info"));
  std::filesystem::remove(dir.File("good/a.bin.0002"));
  std::filesystem::copy_file(dir.File("other/a.bin.rec01"), dir.File("good/a.bin.rec01"),
                             std::filesystem::copy_options::overwrite_existing);
  auto join = RunProgram(PARTIVA_CLI_PATH, {"join", dir.File("good/a.bin.0001"), "--stdout"});
  EXPECT_EQ(join.exit_status, 1) << join.err;
  EXPECT_EQ(join.out, "");
  EXPECT_NE(join.err.find("Nothing was written to standard output, join FAILED!"), std::string::npos) << join.err;
}

// Standard output appended to a piece of the set (join --stdout >> a.0003),
// as cat refuses "input file is output file": refused with status 1 before
// anything is written, the piece byte for byte as it was.
TEST(CliStreamsTest, AJoinIntoAFileOfItsOwnSetIsRefused) {
  testkit::TempDir dir;
  std::filesystem::create_directories(dir.File("set"));
  testkit::WriteFile(dir.File("data"), testkit::RandomBytes(3 << 20, 7));
  auto split =
      RunProgram(PARTIVA_CLI_PATH, {"split", dir.File("data"), "--size", "1M", "--sfv", "--out", dir.File("set")});
  ASSERT_EQ(split.exit_status, 0) << split.out;
  const std::string before = ReadFile(dir.File("set/data.0003"));
  auto script = RunScript(Quoted(PARTIVA_CLI_PATH) + " join " + Quoted(dir.File("set/data.0001")) + " --stdout >> " +
                          Quoted(dir.File("set/data.0003")) + "; echo $?");
  EXPECT_EQ(script.out, "1\n") << script.err;
  EXPECT_NE(script.err.find("standard output is 'data.0003', a file of the set: write it elsewhere"), std::string::npos)
      << script.err;
  EXPECT_TRUE(ReadFile(dir.File("set/data.0003")) == before);
}

// Arguments that make no stream run are usage errors (status 2), and so is a
// terminal as the join's standard output.
TEST(CliStreamsTest, StreamUsageErrors) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.File("f"), "data");
  testkit::WriteFile(dir.File("f.0001"), "data");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"split", "-", "--size", "1K"}, "splitting standard input needs --name"},
      {{"split", "-", "--name", "x"}, "splitting standard input needs --size"},
      {{"split", "-", "--pieces", "3", "--name", "x"}, "splitting standard input needs --size"},
      {{"split", "-", "--size", "1K", "--name", "a/b"}, "--name needs a file name without a folder, not 'a/b'"},
      {{"split", dir.File("f"), "--size", "1K", "--name", "x"}, "--name is for a split of standard input"},
      {{"join", dir.File("f.0001"), "--stdout", "--out", dir.Path()}, "--out excludes --stdout"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(args.back());
    auto run = RunProgram(PARTIVA_CLI_PATH, args);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  }
  auto terminal = RunProgram(PARTIVA_CLI_PATH, {"join", dir.File("f.0001"), "--stdout"}, [] {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(master), ::unlockpt(master);
    ::dup2(::open(::ptsname(master), O_RDWR | O_NOCTTY), STDOUT_FILENO);
  });
  EXPECT_EQ(terminal.exit_status, 2);
  EXPECT_NE(terminal.err.find("standard output is a terminal"), std::string::npos) << terminal.err;
}

// The exit status of child pid, waiting at most 30 seconds for it; -1, with
// the child killed, when it did not end by then.
int WaitForExit(pid_t pid) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > give_up) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Starts partiva-cli with args, its stdin and stdout on the descriptors
// given and its stderr into err_path.
pid_t StartCli(const std::vector<std::string>& args, int in, int out, const std::string& err_path) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(in, STDIN_FILENO), ::dup2(out, STDOUT_FILENO), ::dup2(err, STDERR_FILENO);
  std::vector<char*> argv = {const_cast<char*>(PARTIVA_CLI_PATH)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(PARTIVA_CLI_PATH, argv.data());
  ::_exit(127);
}

// Waits (at most 30 seconds) until ready() holds.
void WaitUntil(const std::function<bool()>& ready) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!ready() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

const std::vector<std::pair<int, int>> kInterrupts = {{SIGINT, 130}, {SIGTERM, 143}};

// A join into a pipe that nobody reads waits on the full pipe: Ctrl-C or
// SIGTERM still ends it, through the cancel with its log, not only a second
// signal.
TEST(CliStreamsTest, AnInterruptEndsAJoinIntoAPipeNobodyReads) {
  testkit::TempDir dir;
  std::filesystem::create_directories(dir.File("set"));
  testkit::WriteFile(dir.File("data"), testkit::RandomBytes(6 << 20, 12));
  auto split = RunProgram(PARTIVA_CLI_PATH, {"split", dir.File("data"), "--size", "2M", "--out", dir.File("set")});
  ASSERT_EQ(split.exit_status, 0) << split.out;
  const std::vector<std::string> set_files = testkit::FileNames(dir.File("set"));
  for (const auto& [signal_number, status] : kInterrupts) {
    SCOPED_TRACE(signal_number);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const int null_in = ::open("/dev/null", O_RDONLY);
    pid_t pid = StartCli({"join", dir.File("set/data.0001"), "--stdout"}, null_in, ends[1], dir.File("err"));
    ::close(ends[1]), ::close(null_in);
    // The pipe fills, and the join then waits for a reader that never reads.
    WaitUntil([&] {
      int queued = 0;
      return ::ioctl(ends[0], FIONREAD, &queued) == 0 && queued > 0;
    });
    ::kill(pid, signal_number);
    EXPECT_EQ(WaitForExit(pid), status) << ReadFile(dir.File("err"));
    ::close(ends[0]);
    EXPECT_NE(ReadFile(dir.File("err")).find("Operation cancelled."), std::string::npos) << ReadFile(dir.File("err"));
    EXPECT_EQ(testkit::FileNames(dir.File("set")), set_files);
  }
}

// A split of a pipe whose writer keeps it open and sends nothing more waits
// for its next byte: Ctrl-C or SIGTERM still ends it, and no set is left.
TEST(CliStreamsTest, AnInterruptEndsASplitOfAnIdlePipe) {
  for (const auto& [signal_number, status] : kInterrupts) {
    SCOPED_TRACE(signal_number);
    testkit::TempDir dir;
    std::filesystem::create_directories(dir.File("out"));
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string start = testkit::RandomBytes(60000, 13);
    ASSERT_EQ(::write(ends[1], start.data(), start.size()), static_cast<ssize_t>(start.size()));
    const int log = ::open(dir.File("log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = StartCli({"split", "-", "--size", "1M", "--name", "s.bin", "--out", dir.File("out")}, ends[0], log,
                         dir.File("err"));
    ::close(ends[0]), ::close(log);
    // Once the pipe is empty (its 64 KiB took the bytes without a reader)
    // the split has read what was sent and waits.
    WaitUntil([&] {
      int queued = 0;
      return ::ioctl(ends[1], FIONREAD, &queued) == 0 && queued == 0;
    });
    ::kill(pid, signal_number);
    EXPECT_EQ(WaitForExit(pid), status) << ReadFile(dir.File("log"));
    ::close(ends[1]);
    EXPECT_NE(ReadFile(dir.File("log")).find("Operation cancelled."), std::string::npos) << ReadFile(dir.File("log"));
    EXPECT_EQ(testkit::FileNames(dir.File("out")), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace partiva
