/*
 * Runs the built command-line program as a child process on a small split folder and judges it by
 * exit status and output. The first test wears one folder down from whole to damaged piece to
 * cut-off manifest, so its steps depend on their order. The second runs verify under strace and
 * checks the order of system calls for each piece.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testkit/run_program.h"
#include "testkit/split_folder.h"

namespace partiva {
namespace {

using testkit::RunProgram;

TEST(CliVerifyTest, ExitStatusFollowsTheVerdict) {
  testkit::SplitFolder set;
  set.Manifest();
  set.Sfv();
  auto good = RunProgram(PARTIVA_CLI_PATH, {"verify", set.Path("doc.bin.info")});
  EXPECT_EQ(good.exit_status, 0) << good.out << good.err;
  EXPECT_NE(good.out.find(": Set verified: every listed piece is there"), std::string::npos) << good.out;
  EXPECT_EQ(good.err, "");  // stderr is no terminal: no progress bar

  set.Damage("doc.bin.0002", 999);
  auto damaged = RunProgram(PARTIVA_CLI_PATH, {"verify", set.Path("doc.bin.0001"), "--buffer", "1"});
  EXPECT_EQ(damaged.exit_status, 1);
  EXPECT_NE(damaged.out.find(": doc.bin.0002: damaged, CRC-32 "), std::string::npos) << damaged.out;

  // The text stops before any "File List:" line. The run is given the SFV, yet the error must name
  // the manifest beside it.
  testkit::WriteFile(set.Path("doc.bin.info"), "The following files were created using:\r\nOriginal");
  auto truncated = RunProgram(PARTIVA_CLI_PATH, {"verify", set.Path("doc.bin.sfv")});
  EXPECT_EQ(truncated.exit_status, 1);
  EXPECT_NE(truncated.out.find("ERROR: the manifest '" + set.Path("doc.bin.info") + "' has no \"File List:\" line"),
            std::string::npos)
      << truncated.out;

  // Usage errors exit with 2, apart from the 1 of a failed check. The first list spells out its
  // type, as nested braces alone give the loop nothing to deduce.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"verify"},
                                               {"verify", set.Path("doc.bin.sfv"), "--buffer", "0"},
                                               {"verify", set.Path("doc.bin.sfv"), "--frobnicate"}}) {
    EXPECT_EQ(RunProgram(PARTIVA_CLI_PATH, args).exit_status, 2) << args.back();
  }
}

// Every piece's cached pages are dropped after it is opened and before it is
// read, so what is checked is what the device holds.
TEST(CliVerifyTest, ReadsThePiecesFromTheDevice) {
  testkit::SplitFolder set;
  set.Sfv();
  const std::string trace = set.Path("trace");
  auto run = RunProgram(
      "/usr/bin/strace",
      {"-f", "-o", trace, "-e", "trace=openat,fadvise64,read", PARTIVA_CLI_PATH, "verify", set.Path("doc.bin.sfv")},
      testkit::NoLeakCheckUnderTracer);
  // Comes before the assertion so that a missing strace skips the test.
  if (run.exit_status == 127) GTEST_SKIP() << "strace is not installed";
  ASSERT_EQ(run.exit_status, 0) << run.err;
  std::vector<std::string> lines = testkit::OutputLines(testkit::ReadFile(trace));
  for (const std::string& name : set.names) {
    auto opened = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find("openat(") != std::string::npos && line.find(name + "\"") != std::string::npos;
    });
    ASSERT_NE(opened, lines.end()) << name;
    // A line ending in "= 5" gives "5", the descriptor that the later searches look for.
    std::string fd = opened->substr(opened->rfind("= ") + 2);
    // Starts after the open because descriptor numbers are reused; the comma keeps 5 from matching
    // 52.
    auto first_read = std::find_if(opened + 1, lines.end(), [&](const std::string& line) {
      return line.find(" read(" + fd + ",") != std::string::npos;
    });
    ASSERT_NE(first_read, lines.end()) << name;
    // The range stops before the first read, so a later drop does not count. Length 0 reaches to
    // the end of the file.
    bool dropped = std::any_of(opened + 1, first_read, [&](const std::string& line) {
      return line.find("fadvise64(" + fd + ", 0, 0, POSIX_FADV_DONTNEED)") != std::string::npos;
    });
    EXPECT_TRUE(dropped) << name;
  }
}

}  // namespace
}  // namespace partiva
