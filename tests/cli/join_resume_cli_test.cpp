// partiva-cli join --resume and --discard: what a join stopped by a full disk
// keeps and says, the refusal of a join not told what to do with it, the
// resume to the whole file, and a join into standard output that keeps
// nothing.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::RunProgram;

// Keeps the set and the output in separate folders, so that whatever is found in the output folder
// was left by a join. The original stays in data_ for comparison with the result.
class CliJoinResumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = testkit::RandomBytes(2500000, 11);
    testkit::WriteFile(dir_.File("v.mkv"), data_);
    std::filesystem::create_directory(dir_.File("set"));
    std::filesystem::create_directory(Out());
    // Makes pieces of 1000000, 1000000 and 500000 bytes; the sums below rest on these sizes.
    auto split = RunProgram(PARTIVA_CLI_PATH,
                            {"split", dir_.File("v.mkv"), "--size", "1000000", "--sfv", "--out", dir_.File("set")});
    // A fatal failure in SetUp keeps the test body from running on a set that was never made.
    ASSERT_EQ(split.exit_status, 0) << split.out;
  }
  std::string Out() const { return dir_.File("out"); }
  std::string Piece() const { return dir_.File("set/v.mkv.0001"); }
  testkit::ProgramResult Join(std::vector<std::string> more = {}) const {
    std::vector<std::string> args = {"join", Piece(), "--out", Out(), "--buffer", "1"};
    args.insert(args.end(), more.begin(), more.end());
    return RunProgram(PARTIVA_CLI_PATH, args);
  }

  testkit::TempDir dir_;
  std::string data_;
};

// The steps build on each other in one output folder: nothing to resume, a stopped join, a
// refusal, then the resume. Each needs what the one before it left.
TEST_F(CliJoinResumeTest, AJoinStoppedByAFullDiskResumesToTheWholeFile) {
  // With nothing kept, --resume is an error and not a quiet start from zero. This must run before
  // the stopped join leaves something behind.
  auto none = Join({"--resume"});
  EXPECT_EQ(none.exit_status, 1);
  EXPECT_NE(none.out.find("ERROR: no interrupted join of v.mkv in " + Out() + " to resume"), std::string::npos)
      << none.out;

  // Room for the first piece and part of the second: the first is kept.
  auto full = RunProgram(PARTIVA_CLI_PATH, {"join", Piece(), "--out", Out(), "--buffer", "1"}, [] {
    // RLIMIT_FSIZE limits how large a file may grow, which stands in for a full disk. At 1500000
    // bytes the first piece fits, but the second would end at 2000000. The limit may hold for this
    // run only, as the resume writes all 2500000 bytes.
    rlimit limit{1500000, 1500000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(full.exit_status, 1);
  // Only whole pieces count as kept: 1000000 / 1024 is 976 KB, cut down, and 2500000 / 1048576 is
  // 2.38, shown as 2.4 MB. The half-written second piece is not in the sum.
  const std::string kept = "Kept 976 KB of 2.4 MB of this join for a resume: partiva-cli join '" + Piece() +
                           "' --out '" + Out() + "' --resume (--discard removes it)";
  EXPECT_NE(full.out.find(kept), std::string::npos) << full.out;
  // The unfinished output must not be seen under its final name.
  EXPECT_EQ(testkit::FinalNames(Out()), std::vector<std::string>{});

  // Without either option the join stops and must leave the kept part alone, or the resume below
  // would have nothing to go on from.
  auto asked = Join();
  EXPECT_EQ(asked.exit_status, 1);
  EXPECT_NE(asked.out.find("ERROR: an interrupted join of v.mkv in " + Out() +
                           " can be resumed (976 KB of 2.4 MB done): join again with --resume to go on, or with "
                           "--discard to start over"),
            std::string::npos)
      << asked.out;

  auto resumed = Join({"--resume"});
  EXPECT_EQ(resumed.exit_status, 0) << resumed.out;
  EXPECT_NE(resumed.out.find("Resuming the join after 1 kept piece (976 KB of 2.4 MB), read again from the disk"),
            std::string::npos);
  // Comparing all bytes also covers the seam between the kept piece and the newly written rest.
  EXPECT_EQ(testkit::ReadFile(Out() + "/v.mkv"), data_);
  // A finished join leaves no work folder, so no later join is asked about a resume.
  EXPECT_EQ(testkit::WorkFolderNames(Out()), std::vector<std::string>{});
}

TEST_F(CliJoinResumeTest, AJoinIntoStandardOutputKeepsNothing) {
  auto resume = RunProgram(PARTIVA_CLI_PATH, {"join", Piece(), "--stdout", "--resume"});
  EXPECT_EQ(resume.exit_status, 1);
  EXPECT_NE(resume.err.find("a join into standard output cannot resume: a stream cannot be read again"),
            std::string::npos)
      << resume.err;

  std::string piece = testkit::ReadFile(dir_.File("set/v.mkv.0002"));
  // One flipped bit leaves the piece's size right, so only a checksum can tell the damage.
  piece[10] ^= 1;
  testkit::WriteFile(dir_.File("set/v.mkv.0002"), piece);
  auto failed = RunProgram(PARTIVA_CLI_PATH, {"join", Piece(), "--stdout"});
  EXPECT_EQ(failed.exit_status, 1);
  // The message is looked for on standard error, because standard output carries the joined bytes.
  EXPECT_NE(failed.err.find("A join into standard output keeps nothing for a resume: a stream cannot be read again."),
            std::string::npos)
      << failed.err;
}

}  // namespace
}  // namespace partiva
