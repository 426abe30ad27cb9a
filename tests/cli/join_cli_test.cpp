#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::RunProgram;

TEST(CliJoinTest, JoinsAndVerifies) {
  testkit::TempDir dir;
  const std::string data = testkit::RandomBytes(2500000, 3);
  testkit::WriteFile(dir.File("v.mkv.0001"), data.substr(0, 1000000));
  testkit::WriteFile(dir.File("v.mkv.0002"), data.substr(1000000, 1000000));
  testkit::WriteFile(dir.File("v.mkv.0003"), data.substr(2000000));
  std::filesystem::create_directory(dir.File("out"));

  auto run = RunProgram(PARTIVA_CLI_PATH, {"join", dir.File("v.mkv.0003"), "--out", dir.File("out"), "--buffer", "1"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  std::vector<std::string> lines = testkit::OutputLines(run.out);
  ASSERT_EQ(lines.size(), 7u + 6u + 8u);  // header, three blocks, report, naming and elapsed time
  EXPECT_EQ(lines[1], "Mode: Join");
  EXPECT_EQ(lines[3], "Target: " + dir.File("out") + "/");
  EXPECT_EQ(lines[5], "Buffer Size: 1048576 bytes");
  EXPECT_TRUE(lines[7].ends_with(": Reading v.mkv.0001 (1048576 bytes)")) << lines[7];
  EXPECT_TRUE(lines[12].ends_with(": Writing v.mkv (500000 bytes)")) << lines[12];
  EXPECT_NE(lines[18].find(": Named: "), std::string::npos) << lines[18];
  EXPECT_TRUE(lines[19].ends_with(": Checksums and sizes match, join SUCCESSFUL!")) << lines[19];
  EXPECT_EQ(run.err, "");  // stderr is no terminal: no progress bar
  EXPECT_EQ(testkit::ReadFile(dir.File("out/v.mkv")), data);

  // Without --out the output lands beside the pieces.
  auto beside = RunProgram(PARTIVA_CLI_PATH, {"join", dir.File("v.mkv.0001")});
  EXPECT_EQ(beside.exit_status, 0) << beside.err;
  EXPECT_EQ(testkit::ReadFile(dir.File("v.mkv")), data);
}

// The joined file has the original's modification time, as the split's
// manifest recorded it.
TEST(CliJoinTest, TheJoinedFileHasTheOriginalsTime) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.File("v.mkv"), testkit::RandomBytes(2500, 3));
  const timespec new_year_2020[2] = {{1577836800, 0}, {1577836800, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.File("v.mkv").c_str(), new_year_2020, 0), 0);
  ASSERT_EQ(RunProgram(PARTIVA_CLI_PATH, {"split", dir.File("v.mkv"), "--size", "1K"}).exit_status, 0);
  std::filesystem::create_directory(dir.File("out"));
  auto run = RunProgram(PARTIVA_CLI_PATH, {"join", dir.File("v.mkv.info"), "--out", dir.File("out")});
  ASSERT_EQ(run.exit_status, 0) << run.out;
  struct stat joined {};
  ASSERT_EQ(::stat(dir.File("out/v.mkv").c_str(), &joined), 0);
  EXPECT_EQ(joined.st_mtim.tv_sec, 1577836800);
  EXPECT_EQ(testkit::ReadFile(dir.File("out/v.mkv")), testkit::ReadFile(dir.File("v.mkv")));
}

TEST(CliJoinTest, UsageErrorsAndFailures) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.File("p.0001"), "1");
  testkit::WriteFile(dir.File("p.0002"), "2");
  testkit::WriteFile(dir.File("solo.0001"), "1");
  const std::string piece = dir.File("p.0001");
  const std::vector<std::vector<std::string>> usage_errors = {
      {"join"},
      {"join", piece, dir.File("p.0002")},
      {"join", piece, "--buffer", "0"},
      {"join", piece, "--buffer", "2048"},
      {"join", piece, "--buffer", "abc"},
      {"join", piece, "--buffer"},
      {"join", piece, "--out"},
      {"join", piece, "--frobnicate"},
  };
  for (const auto& args : usage_errors) {
    auto run = RunProgram(PARTIVA_CLI_PATH, args);
    EXPECT_EQ(run.exit_status, 2) << args.back();
    EXPECT_NE(run.err.find("Usage: partiva-cli"), std::string::npos);
  }
  struct Failure {
    std::vector<std::string> args;
    std::string message;
  };
  testkit::WriteFile(dir.File("notes.txt"), "n");
  const std::string missing_folder = dir.File("nowhere");
  const Failure failures[] = {
      {{"join", dir.File("notes.txt"), "--out", dir.Path()}, "'" + dir.File("notes.txt") + "': Not a split file!"},
      {{"join", dir.File("solo.0001"), "--out", dir.Path()}, "'" + dir.File("solo.0001") + "': Only 1 file found!"},
      {{"join", piece, "--out", dir.File("missing")}, "output folder '" + dir.File("missing") + "' does not exist"},
      // What is wrong with the piece is named before any set is looked for.
      {{"join", dir.File("nothere.0001")}, "cannot join '" + dir.File("nothere.0001") + "': the file does not exist"},
      {{"join", missing_folder + "/x.0001"},
       "cannot join '" + missing_folder + "/x.0001': the folder '" + missing_folder + "' does not exist"},
      {{"join", dir.Path()}, "cannot join '" + dir.Path() + "': it is a folder"},
      // A folder that takes no new files is refused before the run starts.
      {{"join", piece, "--out", "/proc/self"}, "output folder '/proc/self' takes no new files: "},
  };
  for (const auto& f : failures) {
    auto run = RunProgram(PARTIVA_CLI_PATH, f.args);
    EXPECT_EQ(run.exit_status, 1) << f.message;
    EXPECT_TRUE(run.err.starts_with("partiva-cli: join: " + f.message)) << run.err;
    EXPECT_EQ(run.out, "") << f.message;  // no run header
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("p")));

  auto with_equals = RunProgram(PARTIVA_CLI_PATH, {"join", "--buffer=2", "--out=" + dir.Path(), piece});
  EXPECT_EQ(with_equals.exit_status, 0) << with_equals.err;
  EXPECT_EQ(testkit::ReadFile(dir.File("p")), "12");
}

// A join killed halfway (SIGKILL: no closing sequence at all) leaves the
// earlier file of the output's name as it was; the next run into that folder
// removes the temporary it left.
TEST(CliJoinTest, AKilledJoinLeavesTheEarlierFile) {
  testkit::TempDir dir;
  testkit::MakeSparseFile(dir.File("big.0001"), int64_t{256} << 20);
  testkit::MakeSparseFile(dir.File("big.0002"), int64_t{256} << 20);
  std::filesystem::create_directory(dir.File("out"));
  testkit::WriteFile(dir.File("out/big"), "the earlier big");
  const std::string out_path = dir.File("stdout");
  int pid = testkit::StartProgram(PARTIVA_CLI_PATH,
                                  {"join", dir.File("big.0001"), "--out", dir.File("out"), "--buffer", "1"}, out_path);
  testkit::WaitForText(out_path, "Writing big");
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(testkit::ReadFile(dir.File("out/big")), "the earlier big");
  EXPECT_EQ(testkit::FileNames(dir.File("out")).size(), 2u);  // and the work folder it was writing in

  // It had proved no piece: the next join of the set is not asked to resume it.
  auto again = RunProgram(PARTIVA_CLI_PATH, {"join", dir.File("big.0001"), "--out", dir.File("out"), "--buffer", "1"});
  EXPECT_EQ(again.exit_status, 0) << again.out;
  EXPECT_EQ(testkit::WorkFolderNames(dir.File("out")), std::vector<std::string>{});

  testkit::WriteFile(dir.File("s.0001"), "1");
  testkit::WriteFile(dir.File("s.0002"), "2");
  auto later = RunProgram(PARTIVA_CLI_PATH, {"join", dir.File("s.0001"), "--out", dir.File("out")});
  EXPECT_EQ(later.exit_status, 0) << later.err;
  EXPECT_EQ(testkit::FileNames(dir.File("out")), (std::vector<std::string>{"big", "s"}));
}

}  // namespace
}  // namespace partiva
