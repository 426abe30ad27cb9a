// Every way a join can fail, with the log each one leaves: none of them
// touches an earlier file of the output's name or leaves a temporary behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "join/join_run.h"
#include "support/file_faults.h"
#include "testkit/file_size_limit.h"
#include "testkit/recording_host.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::ReadFile;
using testkit::RecordingHost;

class JoinFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_.File("out"));
    for (int i = 0; i < 3; ++i) {
      pieces_.push_back(dir_.File("f.000" + std::to_string(i + 1)));
      testkit::WriteFile(pieces_.back(), testkit::RandomBytes(3000, i + 1));
    }
  }
  void TearDown() override { ClearFileFaults(); }

  // Pieces of 3000 bytes read in blocks of 1000.
  JoinSettings Settings() const { return {pieces_[0], dir_.File("out"), pieces_, 1000}; }
  std::string Output() const { return dir_.File("out/f"); }

  testkit::TempDir dir_;
  std::vector<std::string> pieces_;
};

struct FaultCase {
  const char* what;
  FileFault fault;
  std::optional<int> reported_target_size;  // a report with this target size, or none
  std::string error;                        // the error line's message after the path
};

TEST_F(JoinFaultTest, EachFailureLeavesItsLogAndOutput) {
  const std::string eio = "Input/output error";
  // clang-format off
  const FaultCase cases[] = {
      {"piece cannot be opened", {FileOp::Open, 1, "f.0002", EACCES}, 3000,
       "cannot open '" + pieces_[1] + "': Permission denied"},
      {"piece read fails", {FileOp::Read, 2, "f.0002", EIO}, 4000, "error reading '" + pieces_[1] + "': " + eio},
      {"piece close fails", {FileOp::Close, 1, "f.0001", EIO}, 3000, "error closing '" + pieces_[0] + "': " + eio},
      {"output write fails", {FileOp::Write, 2, "out/f", EIO}, 1000, "error writing '" + Output() + "': " + eio},
      {"output write falls short", {FileOp::Write, 2, "out/f", 0, 10}, std::nullopt,
       "Error writing to output file. ('" + Output() + "': the system took fewer bytes than it was given)"},
      {"output cannot be created", {FileOp::Create, 1, "out/f", EACCES}, std::nullopt,
       "cannot create '" + Output() + "': Permission denied"},
      // Data the system failed to store may still be cached, so no verdict.
      {"output close fails", {FileOp::Close, 1, "out/f", EIO}, std::nullopt,
       "error closing '" + Output() + "': " + eio},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::WriteFile(Output(), "an earlier f");
    ClearFileFaults();
    InjectFileFault(c.fault);
    RecordingHost host;
    CancelFlag cancelled{false};
    RunOutcome outcome = JoinFiles(Settings(), host, cancelled);

    EXPECT_EQ(host.lines.back(), std::string(RecordingHost::kStamp) + ": ERROR: " + c.error);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_FALSE(outcome.Succeeded());
    EXPECT_FALSE(outcome.Cancelled());
    EXPECT_EQ(host.cancel_enabled.back(), false);
    EXPECT_EQ(host.CountStartingWith("Computing target checksum"), c.reported_target_size ? 1 : 0);
    if (c.reported_target_size) {
      EXPECT_EQ(host.CountStartingWith("Target Size    : " + std::to_string(*c.reported_target_size)), 1);
      EXPECT_EQ(host.CountStartingWith("Checksums and sizes do not match, join FAILED!"), 1);
      EXPECT_EQ(host.CountStartingWith("Elapsed Time: "), 1);
    }
    EXPECT_EQ(ReadFile(Output()), "an earlier f");
    // Nothing else under a final name; what was copied whole stays for a resume.
    EXPECT_EQ(testkit::FinalNames(dir_.File("out")), std::vector<std::string>{"f"});
    EXPECT_EQ(testkit::WorkFolderNames(dir_.File("out")).size(), static_cast<size_t>(host.CountStartingWith("Kept ")));
    testkit::RemoveWorkFolders(dir_.File("out"));
  }
}

TEST_F(JoinFaultTest, ShortWriteInsideALargeBlock) {
  // The output takes a large block in several writes; the second falls short.
  const std::string big = testkit::RandomBytes(600000, 9);
  testkit::WriteFile(dir_.File("big.0001"), big);
  testkit::WriteFile(dir_.File("big.0002"), big);
  InjectFileFault({FileOp::Write, 2, "out/big", 0, 10});
  RecordingHost host;
  CancelFlag cancelled{false};
  RunOutcome outcome =
      JoinFiles({dir_.File("big.0001"), dir_.File("out"), {dir_.File("big.0001"), dir_.File("big.0002")}, 1 << 20},
                host, cancelled);
  EXPECT_EQ(host.lines.back(), std::string(RecordingHost::kStamp) + ": ERROR: Error writing to output file. ('" +
                                   dir_.File("out/big") + "': the system took fewer bytes than it was given)");
  EXPECT_EQ(host.CountStartingWith("Computing target checksum"), 0);
  EXPECT_TRUE(!outcome.Reported() && !outcome.Cancelled());
  EXPECT_TRUE(testkit::FileNames(dir_.File("out")).empty());
}

TEST_F(JoinFaultTest, FailedReadBackIsAMismatch) {
  // The read-back reads the output while the copy goes on, through a
  // descriptor of its own that names the output as the user knows it.
  InjectFileFault({FileOp::Read, 1, "out/f", EIO});
  RecordingHost host;
  CancelFlag cancelled{false};
  RunOutcome outcome = JoinFiles(Settings(), host, cancelled);
  EXPECT_EQ(host.CountStartingWith("Target Size    : 9000"), 1);
  EXPECT_EQ(host.CountStartingWith("Checksums and sizes do not match, join FAILED!"), 1);
  EXPECT_TRUE(outcome.Reported() && !outcome.Succeeded() && !outcome.error);
}

// A file-size limit makes the kernel accept only part of a write: the run
// must stop as a short write, not report a verdict on a truncated file.
TEST_F(JoinFaultTest, RealShortWriteFromAFileSizeLimit) {
  testkit::LimitedRunResult child = testkit::RunUnderFileSizeLimit(
      4500, [&](RecordingHost& host, CancelFlag& cancelled) { return JoinFiles(Settings(), host, cancelled); });
  ASSERT_TRUE(child.exited);
  EXPECT_TRUE(child.has_error);
  EXPECT_FALSE(child.reported);
  EXPECT_FALSE(child.cancelled);
  EXPECT_FALSE(child.cancel_enabled_at_end);
  ASSERT_FALSE(child.lines.empty());
  EXPECT_EQ(RecordingHost::Message(child.lines.back()),
            "ERROR: Error writing to output file. ('" + Output() + "': File too large)");
  EXPECT_TRUE(testkit::FinalNames(dir_.File("out")).empty());  // nothing partial under a final name
}

// A later error takes the error line; the earlier one is logged before it.
TEST_F(JoinFaultTest, AnErrorReplacedByALaterOneIsLoggedToo) {
  InjectFileFault({FileOp::Read, 1, "f.0002", EIO});
  InjectFileFault({FileOp::Close, 1, "out/f", EIO});
  RecordingHost host;
  CancelFlag cancelled{false};
  RunOutcome outcome = JoinFiles(Settings(), host, cancelled);
  ASSERT_GE(host.lines.size(), 2u);
  const std::string stamp = std::string(RecordingHost::kStamp) + ": ";
  EXPECT_EQ(host.lines[host.lines.size() - 3], stamp + "ERROR: error reading '" + pieces_[1] + "': Input/output error");
  EXPECT_EQ(RecordingHost::Message(host.lines[host.lines.size() - 2]).rfind("Kept 2.9 KB of 8.8 KB of this join", 0),
            0u);
  EXPECT_EQ(host.lines.back(), stamp + "ERROR: error closing '" + Output() + "': Input/output error");
  EXPECT_EQ(outcome.error, "error closing '" + Output() + "': Input/output error");
}

}  // namespace
}  // namespace partiva
