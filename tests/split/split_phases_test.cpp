// Every phase of a split is a phase of the one run frame: a Cancel in any of
// them, the closing passes included, ends the run cancelled with nothing
// named (its proved pieces stay in its work folder for a resume); once the outputs take their names, that
// step finishes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "split/split_run.h"
#include "support/file_faults.h"
#include "testkit/recording_host.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::RecordingHost;
using Names = std::vector<std::string>;

constexpr int kCtrlCStatus = 130;

class SplitPhasesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(Out());
    testkit::WriteFile(Source(), testkit::RandomBytes(300000));
  }
  void TearDown() override { ClearFileFaults(); }

  std::string Source() const { return dir_.File("data.bin"); }
  std::string Out() const { return dir_.File("out"); }
  // Three pieces of 100,000 bytes, an SFV file, blocks of 64 KiB.
  SplitSettings Settings(bool from_disk, int32_t recovery) const {
    return {Source(), Out(), 100000, 65536, true, from_disk, recovery};
  }

  testkit::TempDir dir_;
};

struct PhaseCase {
  RunPhase phase;
  bool from_disk = false;
  int32_t recovery = 0;
  // Presses Cancel through a file call of the phase; without one, the press
  // comes as the phase begins.
  std::function<void(CancelFlag&)> press;
};

TEST_F(SplitPhasesTest, ACancelInAnyPhaseEndsTheRunWithNothingNamed) {
  const std::string source = Source();
  const std::vector<PhaseCase> cases = {
      {RunPhase::kCopying, false, 0,
       [source](CancelFlag& flag) {
         InjectFileHook({.op = FileOp::Read, .on_call = 3, .path_suffix = source, .action = [&flag] { flag = true; }});
       }},
      {RunPhase::kCheckingPieces, false, 0, {}},
      {RunPhase::kCheckingPiecesOnDisk, true, 0, {}},
      {RunPhase::kMakingRecovery, false, 2, {}},
      {RunPhase::kCheckingRecovery, false, 2, {}},
      // The outputs' flush: the press comes while the device is flushed.
      {RunPhase::kWaitingForDisk, false, 0,
       [](CancelFlag& flag) {
         InjectFileHook({.op = FileOp::Sync, .on_call = 1, .path_suffix = "", .action = [&flag] { flag = true; }});
       }},
  };
  for (const PhaseCase& c : cases) {
    SCOPED_TRACE(std::string(PhaseName(c.phase)));
    std::filesystem::remove_all(Out());  // what the case before kept for a resume
    std::filesystem::create_directory(Out());
    RecordingHost host;
    CancelFlag cancelled{false};
    if (c.press) {
      c.press(cancelled);
    } else {
      host.CancelAtPhase(&cancelled, c.phase);
    }
    RunOutcome outcome = SplitFile(Settings(c.from_disk, c.recovery), host, cancelled);
    ClearFileFaults();
    EXPECT_TRUE(outcome.Cancelled());
    EXPECT_EQ(outcome.phase, c.phase);
    EXPECT_FALSE(outcome.Reported()) << outcome.verdict;
    EXPECT_EQ(outcome.error, kCancelledMessage);
    EXPECT_EQ(RecordingHost::Message(host.lines.back()), "ERROR: Operation cancelled.");
    EXPECT_EQ(host.CountStartingWith("Checksums and sizes"), 0);
    EXPECT_EQ(testkit::FinalNames(Out()), Names{}) << "nothing named";
    // Cancel stays enabled until the run ends.
    EXPECT_EQ(host.cancel_enabled, (std::vector<bool>{true, false}));
    EXPECT_EQ(cli::RunExitStatus(outcome, kCtrlCStatus), kCtrlCStatus);
  }
}

// The naming is one step that finishes once begun: a Cancel pressed during it
// comes too late, and the split succeeds whole.
TEST_F(SplitPhasesTest, ACancelWhileTheOutputsTakeTheirNamesComesTooLate) {
  RecordingHost host;
  CancelFlag cancelled{false};
  InjectFileHook({.op = FileOp::Rename, .on_call = 1, .path_suffix = "", .action = [&cancelled] { cancelled = true; }});
  RunOutcome outcome = SplitFile(Settings(false, 1), host, cancelled);
  EXPECT_TRUE(outcome.Succeeded()) << outcome.error.value_or("");
  EXPECT_EQ(outcome.phase, RunPhase::kNaming);
  EXPECT_EQ(testkit::FileNames(Out()), (Names{"data.bin.0001", "data.bin.0002", "data.bin.0003", "data.bin.info",
                                              "data.bin.rec01", "data.bin.sfv"}));
  EXPECT_EQ(cli::RunExitStatus(outcome, kCtrlCStatus), 0);
}

// The naming counts the outputs' names, from none taken to all of them:
// three pieces, the manifest, the recovery piece and the SFV file.
TEST_F(SplitPhasesTest, TheNamingCountsTheNamesTaken) {
  RecordingHost host;
  CancelFlag cancelled{false};
  RunOutcome outcome = SplitFile(Settings(false, 1), host, cancelled);
  ASSERT_TRUE(outcome.Succeeded()) << outcome.error.value_or("");
  const std::vector<RecordingHost::Count> counts = host.CountsIn(RunPhase::kNaming);
  ASSERT_GE(counts.size(), 3u);
  EXPECT_EQ(counts[0].total, 0) << "the phase begins before the names are counted";
  EXPECT_EQ(counts[1].done, 0);
  EXPECT_EQ(counts[1].total, 6);
  EXPECT_EQ(counts.back().done, 6);
  EXPECT_EQ(counts.back().total, 6);
  EXPECT_EQ(host.ProgressIn(RunPhase::kNaming).back(), 100);
}

// Each phase restarts the bar and names itself; the copy's positions stay
// those of its blocks.
TEST_F(SplitPhasesTest, EveryPassIsANamedPhase) {
  RecordingHost host;
  CancelFlag cancelled{false};
  RunOutcome outcome = SplitFile(Settings(true, 1), host, cancelled);
  ASSERT_TRUE(outcome.Succeeded());
  // A proof read again whole counts afresh under the same name.
  std::vector<RunPhase> phases = host.phases;
  phases.erase(std::unique(phases.begin(), phases.end()), phases.end());
  EXPECT_EQ(phases,
            (std::vector<RunPhase>{RunPhase::kCopying, RunPhase::kCheckingPiecesOnDisk, RunPhase::kMakingRecovery,
                                   RunPhase::kCheckingRecovery, RunPhase::kWaitingForDisk, RunPhase::kNaming}));
  for (RunPhase phase : {RunPhase::kCheckingPiecesOnDisk, RunPhase::kMakingRecovery, RunPhase::kCheckingRecovery}) {
    const std::vector<int> positions = host.ProgressIn(phase);
    ASSERT_FALSE(positions.empty()) << PhaseName(phase);
    EXPECT_EQ(positions.front(), 0) << PhaseName(phase);
    EXPECT_EQ(positions.back(), 100) << PhaseName(phase);
  }
}

}  // namespace
}  // namespace partiva
