// Whatever escapes a run, for every kind of run, ends it as an error with
// the error line, never as a success: the one guard of the run frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "join/join_run.h"
#include "protect/par2_set_run.h"
#include "repair/repair_set.h"
#include "split/split_run.h"
#include "testkit/recording_host.h"
#include "testkit/recovery_split.h"
#include "verify/verify_set.h"

namespace partiva {
namespace {

using testkit::RecordingHost;

// A host that fails on the run's verdict line, after everything else worked.
class FailingHost : public RecordingHost {
 public:
  explicit FailingHost(std::string verdict) : verdict_(std::move(verdict)) {}
  // The line is recorded before the throw, so the log holds the verdict as well as what follows
  // it. The later "ERROR: " line does not start with the verdict and so passes without a second
  // throw.
  void AddToLog(bool time_stamp, const std::string& message) override {
    RecordingHost::AddToLog(time_stamp, message);
    if (message.starts_with(verdict_)) throw std::runtime_error("the host failed");
  }

 private:
  std::string verdict_;
};

// One kind of run with what is needed to make it fail at its very end.
struct RunKind {
  const char* what;
  // Must match the run's wording: if it does not, the host never throws, the run succeeds and the
  // test fails on the stop reason.
  std::string verdict;  // the start of its success verdict
  // Gets the set, host and cancel flag from the loop, so that each kind of run meets the same
  // conditions.
  std::function<RunOutcome(const testkit::RecoverySplit&, RunHost&, CancelFlag&)> run;
};

TEST(EveryRunTest, AnExceptionEndsItAsAnError) {
  const RunKind kinds[] = {
      {"split", "Checksums and sizes match, split SUCCESSFUL!",
       [](const testkit::RecoverySplit& set, RunHost& host, CancelFlag& cancelled) {
         return SplitFile({set.dir.File("orig.bin"), set.OutFolder(), 4096}, host, cancelled);
       }},
      {"join", "Checksums and sizes match, join SUCCESSFUL!",
       [](const testkit::RecoverySplit& set, RunHost& host, CancelFlag& cancelled) {
         std::vector<std::string> pieces;
         // The three pieces are those of the 10000 byte set made in the loop: 4096 + 4096 + 1808.
         // Another size there may need another count here.
         for (int n = 1; n <= 3; ++n) pieces.push_back(set.SetPath(set.Piece(n)));
         return JoinFiles({pieces[0], set.OutFolder(), pieces}, host, cancelled);
       }},
      {"verify", "Set verified",
       [](const testkit::RecoverySplit& set, RunHost& host, CancelFlag& cancelled) {
         return VerifySet({set.Manifest()}, host, cancelled);
       }},
      {"repair", "Nothing to repair",
       [](const testkit::RecoverySplit& set, RunHost& host, CancelFlag& cancelled) {
         return RepairSet({set.Manifest()}, host, cancelled);
       }},
      {"par2", "PAR2 files written",
       [](const testkit::RecoverySplit& set, RunHost& host, CancelFlag& cancelled) {
         return WritePar2ForSet({set.Manifest()}, host, cancelled);
       }},
  };
  for (const RunKind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    // A new set for each kind, since some of the runs write files and the next must not find them.
    testkit::RecoverySplit set(10000, 4096, 1);
    FailingHost host(kind.verdict);
    CancelFlag cancelled{false};
    // That the call returns at all is part of the test: the exception has to become an outcome
    // inside the run.
    RunOutcome outcome = kind.run(set, host, cancelled);
    EXPECT_EQ(outcome.stop, StopReason::kError);
    EXPECT_FALSE(outcome.Succeeded());
    EXPECT_EQ(outcome.error, "the host failed");
    // The verdict was logged already, so the error line must come after it as the last word.
    EXPECT_EQ(RecordingHost::Message(host.lines.back()), "ERROR: the host failed");
    // The closing steps still happen after the throw: the last state the host was given for
    // cancelling is off.
    EXPECT_FALSE(host.cancel_enabled.back());
    // The 130 handed in must not come back for an error; the run maps to the plain failure status.
    EXPECT_EQ(cli::RunExitStatus(outcome, 130), cli::kExitFailure);
  }
}

}  // namespace
}  // namespace partiva
