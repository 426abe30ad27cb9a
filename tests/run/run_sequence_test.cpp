// The closing sequence that every run shares: the order of its lines and
// the one verdict, whatever stopped the run.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "run/run_sequence.h"
#include "support/crc32.h"
#include "support/file_checksum.h"
#include "testkit/recording_host.h"

namespace partiva {
namespace {

using testkit::RecordingHost;
using Lines = std::vector<std::string>;

// Keeps one message per logged line, in the order logged, so positions in the result are positions
// in the host's log.
Lines Messages(const RecordingHost& host) {
  Lines messages;
  for (const std::string& line : host.lines) messages.push_back(RecordingHost::Message(line));
  return messages;
}

// The source checksum and both sizes are the same in every case, so only the target's checksum
// result or the step after the report can change the verdict.
TEST(RunSequenceTest, OneVerdictAfterEveryCheckThenTheTimeThenTheError) {
  struct Case {
    const char* what;
    ChecksumResult target;
    // Runs between ReportCopy and Finish. A failure noted here still replaces the success verdict,
    // so ReportCopy must not log a verdict itself.
    std::function<void(RunSequence&)> after_report;
    Lines tail;  // the lines after the report, the elapsed time left out
    // Set only where a step failed: a failed check ends in a FAILED verdict without an ERROR line.
    std::optional<std::string> error;
    StopReason stop;
  };
  // clang-format off
  const Case cases[] = {
      {"all holds", {0xCBF43926u, true}, [](RunSequence&) {}, {"Checksums and sizes match, join SUCCESSFUL!"},
       std::nullopt, StopReason::kNone},
      {"the copy differs", {0x12345678u, true}, [](RunSequence&) {},
       {"Checksums and sizes do not match, join FAILED!"}, std::nullopt, StopReason::kCheckFailed},
      {"the target unreadable", {0, false}, [](RunSequence&) {}, {"Checksums and sizes do not match, join FAILED!"},
       std::nullopt, StopReason::kCheckFailed},
      {"a list disagrees",
       {0xCBF43926u, true},
       [](RunSequence& run) { run.CheckFailed({"a.0002: damaged"}, "Joined file does not match a.info"); },
       {"a.0002: damaged", "Joined file does not match a.info, join FAILED!"},
       std::nullopt,
       StopReason::kCheckFailed},
      {"the rename fails",
       {0xCBF43926u, true},
       [](RunSequence& run) { run.StepFailed("The joined file could not take its name", "cannot rename"); },
       {"The joined file could not take its name: cannot rename",
        "The joined file could not take its name, join FAILED!"},
       "cannot rename",
       StopReason::kError},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingHost host;
    CancelFlag cancel{false};
    RunSequence run(host, cancel, "join");
    run.Begin("a.0001", "out/", "Join", 9, 9);
    run.NoteCancel();
    ASSERT_FALSE(run.CopyStopped());
    // The target's result is handed over as a function, so the case supplies it without a file on
    // disk. An unreadable target still gets its checksum line, with the CRC of 0 it came with.
    run.ReportCopy(0xCBF43926u, 9, 9, [&] { return c.target; });
    c.after_report(run);
    RunOutcome outcome = run.Finish();

    Lines messages = Messages(host);
    // Taken from the log itself, so the header's wording is not checked here, only that seven
    // lines precede the report.
    Lines expected(messages.begin(), messages.begin() + 7);  // the header
    const Lines report = {"Computing target checksum", "Source Checksum: CBF43926",
                          "Target Checksum: " + CrcToHex(c.target.crc), "Source Size    : 9", "Target Size    : 9"};
    expected.insert(expected.end(), report.begin(), report.end());
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    // The elapsed time varies, so its line is copied from the log at the next position and only
    // its prefix is checked. When all holds, 7 header lines, 5 of report and 1 verdict put it at
    // index 13.
    expected.push_back(messages[expected.size()]);
    EXPECT_EQ(messages[expected.size() - 1].rfind("Elapsed Time: ", 0), 0u);
    if (c.error) expected.push_back("ERROR: " + *c.error);
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(outcome.stop, c.stop);
    EXPECT_EQ(outcome.Succeeded(), c.stop == StopReason::kNone);
    EXPECT_EQ(outcome.error, c.error);
    // Cancel is enabled once and disabled once, whether the run succeeds or fails.
    EXPECT_EQ(host.cancel_enabled, (std::vector<bool>{true, false}));
  }
}

// Cancel and a short write end the copy without a report; an error met on
// the way is logged, but the stop keeps its own error line, last.
TEST(RunSequenceTest, AStoppedCopyHasNoReport) {
  for (bool cancelled : {true, false}) {
    RecordingHost host;
    CancelFlag cancel{false};
    RunSequence run(host, cancel, "split");
    run.Begin("a", "out/", "Split", 9, 9);
    if (cancelled) {
      cancel = true;
    } else {
      run.ShortWrite("short");
    }
    // Either cause already counts as a stop request here, before NoteCancel is called.
    EXPECT_TRUE(run.StopRequested());
    run.Error("a later error");
    // After a short write the flag is still false, so this call must leave the stop reason at
    // kShortWrite.
    run.NoteCancel();
    EXPECT_TRUE(run.CopyStopped());
    RunOutcome outcome = run.Finish();
    const std::string stop_line = cancelled ? "ERROR: Operation cancelled." : "ERROR: short";
    // The stop's line has to be the very last, even though the other error was raised after the
    // stop.
    EXPECT_EQ(Messages(host).back(), stop_line);
    EXPECT_EQ(host.CountStartingWith("ERROR: a later error"), 1);
    EXPECT_EQ(host.CountStartingWith("Computing"), 0);
    EXPECT_EQ(outcome.stop, cancelled ? StopReason::kCancelled : StopReason::kShortWrite);
    EXPECT_EQ(outcome.Cancelled(), cancelled);
    EXPECT_FALSE(outcome.Reported() || outcome.Succeeded());
    // A short write stops the run through its own state, so the flag stays false; it is true only
    // where the test set it.
    EXPECT_TRUE(cancel == cancelled) << "the run never sets its caller's flag";
  }
}

}  // namespace
}  // namespace partiva
