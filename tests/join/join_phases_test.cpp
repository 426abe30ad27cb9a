// Every phase of a join is a phase of the one run frame: a Cancel in the
// copy or in the proof after it ends the run cancelled, with no joined file
// and no temporary left; once the output takes its name, that step finishes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "join/join_run.h"
#include "support/file_faults.h"
#include "testkit/recording_host.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::RecordingHost;
using Names = std::vector<std::string>;

constexpr int kCtrlCStatus = 130;

class JoinPhasesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_.File("out"));
    for (int i = 0; i < 3; ++i) {
      pieces_.push_back(dir_.File("f.000" + std::to_string(i + 1)));
      testkit::WriteFile(pieces_.back(), testkit::RandomBytes(100000, i + 1));
    }
  }
  void TearDown() override { ClearFileFaults(); }

  JoinSettings Settings(bool from_disk) const {
    JoinSettings settings{pieces_[0], dir_.File("out"), pieces_, 65536};
    settings.from_disk = from_disk;
    return settings;
  }

  testkit::TempDir dir_;
  std::vector<std::string> pieces_;
};

struct PhaseCase {
  RunPhase phase;
  bool from_disk = false;
  std::function<void(CancelFlag&)> press;  // none: the press comes as the phase begins
};

TEST_F(JoinPhasesTest, ACancelInAnyPhaseEndsTheRunWithNothingNamed) {
  const std::string second = pieces_[1];
  const std::vector<PhaseCase> cases = {
      {RunPhase::kCopying, false,
       [second](CancelFlag& flag) {
         InjectFileHook({.op = FileOp::Read, .on_call = 1, .path_suffix = second, .action = [&flag] { flag = true; }});
       }},
      {RunPhase::kCheckingJoinedFile, false, {}},
      {RunPhase::kCheckingJoinedFileOnDisk, true, {}},
      {RunPhase::kWaitingForDisk, false,
       [](CancelFlag& flag) {
         InjectFileHook({.op = FileOp::Sync, .on_call = 1, .path_suffix = "", .action = [&flag] { flag = true; }});
       }},
  };
  for (const PhaseCase& c : cases) {
    SCOPED_TRACE(std::string(PhaseName(c.phase)));
    RecordingHost host;
    CancelFlag cancelled{false};
    if (c.press) {
      c.press(cancelled);
    } else {
      host.CancelAtPhase(&cancelled, c.phase);
    }
    RunOutcome outcome = JoinFiles(Settings(c.from_disk), host, cancelled);
    ClearFileFaults();
    EXPECT_TRUE(outcome.Cancelled());
    EXPECT_EQ(outcome.phase, c.phase);
    EXPECT_FALSE(outcome.Reported()) << outcome.verdict;
    EXPECT_EQ(RecordingHost::Message(host.lines.back()), "ERROR: Operation cancelled.");
    EXPECT_EQ(testkit::FinalNames(dir_.File("out")), Names{});
    testkit::RemoveWorkFolders(dir_.File("out"));  // what it kept for a resume
    EXPECT_EQ(host.cancel_enabled, (std::vector<bool>{true, false}));
    EXPECT_EQ(cli::RunExitStatus(outcome, kCtrlCStatus), kCtrlCStatus);
  }
}

TEST_F(JoinPhasesTest, ACancelWhileTheOutputTakesItsNameComesTooLate) {
  RecordingHost host;
  CancelFlag cancelled{false};
  InjectFileHook({.op = FileOp::Rename, .on_call = 1, .path_suffix = "", .action = [&cancelled] { cancelled = true; }});
  RunOutcome outcome = JoinFiles(Settings(false), host, cancelled);
  EXPECT_TRUE(outcome.Succeeded()) << outcome.error.value_or("");
  EXPECT_EQ(testkit::FileNames(dir_.File("out")), Names{"f"});
}

// The bar restarts for the proof of a join from the disk, and a cancelled
// join says where it stopped.
TEST_F(JoinPhasesTest, ACancelledJoinSaysWhereItStopped) {
  RecordingHost host;
  CancelFlag cancelled{false};
  const std::string second = pieces_[1];
  InjectFileHook(
      {.op = FileOp::Read, .on_call = 1, .path_suffix = second, .action = [&cancelled] { cancelled = true; }});
  RunOutcome outcome = JoinFiles(Settings(false), host, cancelled);
  ASSERT_TRUE(outcome.Cancelled());
  // The block of the second piece was read but not written: the count stands
  // at the first piece.
  EXPECT_EQ(WhereItStoppedText(outcome), "Cancelled while copying, at 97.7 KB of 292 KB");
}

}  // namespace
}  // namespace partiva
