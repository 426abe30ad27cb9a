/*
 * Breaks a split set in a chosen way, runs RepairSet on it and checks the outcome, the log and the
 * files on disk. Most tests take a SetState snapshot once the damage is done and compare it with
 * one taken after the run, so even a file rewritten with the same bytes shows up. Faults and
 * cancels are armed before RepairSet is called, and injected faults are cleared before the set is
 * read again, so that they cannot strike the test's own reads. The tests expect a repair that
 * fails, is refused or is cancelled to leave the set exactly as it was found.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "repair/repair_set.h"
#include "support/file_faults.h"
#include "testkit/recording_host.h"
#include "testkit/recovery_split.h"

namespace partiva {
namespace {

using testkit::RecordingHost;
using testkit::RecoverySplit;

// 1048576 bytes, which is also the stripe length the expected log lines count in: the second
// stripe of a 2 MiB piece is bytes 1048576 to 2097151.
constexpr int64_t kMiB = 1 << 20;

// What a file of the set is: which file (inode), when it was last written,
// and its bytes.
struct FileState {
  ino_t inode = 0;
  int64_t mtime_ns = 0;
  std::string bytes;
  // Compares all three fields. A piece replaced by an identical copy has equal bytes but differs
  // in inode or write time, which is how a needless rewrite is caught.
  bool operator==(const FileState&) const = default;
};

// Keyed by file name, so comparing two maps also finds files that were added or removed.
std::map<std::string, FileState> SetState(const RecoverySplit& split) {
  std::map<std::string, FileState> state;
  for (const std::string& name : testkit::FileNames(split.dir.File("set"))) {
    struct stat info {};
    ::stat(split.SetPath(name).c_str(), &info);
    // Seconds and nanoseconds are joined into one 64-bit count, so two writes within the same
    // second still differ.
    state[name] = {info.st_ino, info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec,
                   testkit::ReadFile(split.SetPath(name))};
  }
  return state;
}

// Matches the whole message, not a part of it; an "ERROR: " prefix counts as part of the message.
bool Logged(const RecordingHost& host, const std::string& message) {
  for (const std::string& line : host.lines) {
    if (RecordingHost::Message(line) == message) return true;
  }
  return false;
}

std::string LogText(const RecordingHost& host) {
  std::string text;
  for (const std::string& line : host.lines) text += line + "\n";
  return text;
}

// An empty rebuilt list means that the repair must refuse, except in the case named "nothing
// damaged". For example, with piece 4 missing and piece 1 damaged at byte 10, stripe 1 has two bad
// pieces and a single recovery piece, so nothing may be written.
struct RepairCase {
  const char* what;
  int32_t recovery;
  std::function<void(const RecoverySplit&)> arrange;
  // Must name each file that arrange removes: the others are looked up in the snapshot taken after
  // the damage, where a removed file has no entry.
  std::vector<std::string> rebuilt;  // the files written anew
  std::vector<std::string> lines;    // among the log's messages
};

// Five pieces of 2 MiB (two stripes), the last of 1 MiB and a bit.
TEST(RepairSetTest, RebuildsTheBadPiecesAndLeavesTheGoodOnesAlone) {
  // clang-format off
  const RepairCase cases[] = {
      {"a data piece missing", 1, [](auto& s) { s.Remove(s.Piece(2)); }, {"orig.bin.0002"},
       {"orig.bin.0002: missing", "orig.bin.0002: rebuilt whole, 2097152 bytes"}},
      {"the short last piece and a recovery piece missing", 2,
       [](auto& s) { s.Remove(s.Piece(5)), s.Remove(s.Recovery(2)); }, {"orig.bin.0005", "orig.bin.rec02"},
       {"orig.bin.0005: rebuilt whole, 1048653 bytes"}},
      {"a damaged second stripe beside a missing piece", 2,
       [](auto& s) { s.Remove(s.Piece(1)), s.Damage(s.Piece(3), kMiB + 3); }, {"orig.bin.0001", "orig.bin.0003"},
       {"orig.bin.0003: damaged, rebuilt bytes 1048576 to 2097151, the rest copied"}},
      {"a damaged first stripe where the lost piece's rebuild reads it", 1,
       [](auto& s) { s.Remove(s.Piece(4)), s.Damage(s.Piece(1), 10); }, {},
       {"not repairable: stripe 1 has 2 bad pieces, 1 recovery pieces"}},
      {"a damaged recovery header", 1, [](auto& s) { s.Damage(s.Recovery(1), 100); }, {},
       {"no usable recovery piece"}},
      {"a damaged recovery header beside a good recovery piece", 2, [](auto& s) { s.Damage(s.Recovery(1), 100); },
       {"orig.bin.rec01"}, {"orig.bin.rec01: its header is damaged, so it is rebuilt"}},
      {"a bit flipped in a recovery header's zero padding, which its CRC does not cover", 2,
       [](auto& s) { s.Damage(s.Recovery(1), 4000); }, {"orig.bin.rec01"},
       {"orig.bin.rec01: its header is damaged, so it is rebuilt"}},
      {"a piece one byte too long", 1,
       [](auto& s) { testkit::WriteFile(s.SetPath(s.Piece(2)), s.data.substr(2 * kMiB, 2 * kMiB) + "x"); },
       {"orig.bin.0002"}, {"orig.bin.0002: damaged, rebuilt bytes 1048576 to 2097151, the rest copied"}},
      {"nothing damaged", 1, [](auto&) {}, {}, {"Nothing to repair: every stripe of every piece has its checksum."}},
  };
  // clang-format on
  for (const RepairCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Four pieces take 8 MiB, which leaves 1 MiB + 77 = 1048653 bytes for the fifth, the length
    // its "rebuilt whole" line gives.
    RecoverySplit split(9 * kMiB + 77, 2 * kMiB, c.recovery);
    // Taken before arrange runs, this holds the bytes that a repair must bring back; the snapshot
    // after it shows which files were left alone.
    const std::map<std::string, FileState> before = SetState(split);
    c.arrange(split);
    const std::map<std::string, FileState> damaged = SetState(split);
    RecordingHost host;
    CancelFlag cancelled{false};
    RunOutcome outcome = RepairSet({split.Manifest()}, host, cancelled);
    for (const std::string& line : c.lines) {
      // This one line is only the start of a longer error, so it is matched as a prefix and must
      // occur once; the others must match in full.
      const bool found =
          line == "no usable recovery piece" ? host.CountStartingWith("ERROR: " + line) == 1 : Logged(host, line);
      EXPECT_TRUE(found) << line << "\n" << LogText(host);
    }
    const std::map<std::string, FileState> after = SetState(split);
    // c.what is a const char*, so the std::string makes this a comparison of text and not of
    // pointers.
    const bool repairable = c.rebuilt.size() > 0 || c.what == std::string("nothing damaged");
    EXPECT_EQ(outcome.Succeeded(), repairable) << LogText(host);
    if (!repairable) {
      EXPECT_EQ(after, damaged) << "an unrepairable set is left as it was";
      continue;
    }
    ASSERT_EQ(after.size(), before.size()) << "nothing more, nothing less: no work folder left";
    for (const auto& [name, state] : before) {
      const FileState& now = after.at(name);
      // Comparing inside EXPECT_TRUE keeps megabytes of piece data out of a failure message.
      EXPECT_TRUE(now.bytes == state.bytes) << name << " holds other bytes than the split wrote";
      const bool rebuilt = std::find(c.rebuilt.begin(), c.rebuilt.end(), name) != c.rebuilt.end();
      if (!rebuilt) {
        // Inode and write time must match too, so a good piece may not even be replaced by an
        // equal copy.
        EXPECT_EQ(now, damaged.at(name)) << name << " was touched";
      }
    }
  }
}

TEST(RepairSetTest, AFailedWriteOrACancelChangesNothing) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "short write");
    RecoverySplit split(9 * kMiB + 77, 2 * kMiB, 1);
    split.Remove(split.Piece(3));
    const std::map<std::string, FileState> damaged = SetState(split);
    RecordingHost host;
    CancelFlag cancelled{false};
    if (cancel) {
      host.CancelAtMessage(&cancelled, "Checking ");
    } else {
      // The second write to the piece stops after 100 bytes with no error number, so the repair
      // fails with part of the piece already written.
      InjectFileFault({FileOp::Write, 2, "orig.bin.0003", 0, 100});
    }
    // The set is named here by a recovery piece instead of its manifest.
    RunOutcome outcome = RepairSet({split.SetPath(split.Recovery(1))}, host, cancelled);
    ClearFileFaults();
    EXPECT_FALSE(outcome.Succeeded());
    EXPECT_EQ(outcome.stop, cancel ? StopReason::kCancelled : StopReason::kShortWrite) << LogText(host);
    EXPECT_EQ(SetState(split), damaged);
  }
}

// Every pass of a repair is a phase of the run: a Cancel in any of them
// leaves the set as it was found. The press comes as the phase begins.
TEST(RepairSetTest, ACancelInAnyPhaseChangesNothing) {
  for (const RunPhase phase :
       {RunPhase::kRebuilding, RunPhase::kCopyingGoodStripes, RunPhase::kWaitingForDisk, RunPhase::kCheckingRebuilt}) {
    SCOPED_TRACE(std::string(PhaseName(phase)));
    // Stripe 2 is bad in both piece 1 and piece 3, so it takes two recovery pieces; with one, the
    // repair would be refused. The damaged piece also gives the copying phase a good stripe to
    // copy, which a missing piece alone would not.
    RecoverySplit split(9 * kMiB + 77, 2 * kMiB, 2);
    split.Remove(split.Piece(1));
    split.Damage(split.Piece(3), kMiB + 3);  // its first stripe is copied, its second rebuilt
    const std::map<std::string, FileState> damaged = SetState(split);
    RecordingHost host;
    CancelFlag cancelled{false};
    host.CancelAtPhase(&cancelled, phase);
    RunOutcome outcome = RepairSet({split.Manifest()}, host, cancelled);
    EXPECT_TRUE(outcome.Cancelled()) << LogText(host);
    EXPECT_EQ(outcome.phase, phase);
    EXPECT_FALSE(outcome.Reported());
    EXPECT_EQ(RecordingHost::Message(host.lines.back()), "ERROR: Operation cancelled.");
    EXPECT_EQ(SetState(split), damaged);
    // Cancel is switched on once and off once, even when the run is cancelled.
    EXPECT_EQ(host.cancel_enabled, (std::vector<bool>{true, false}));
  }
}

// The flush of the rebuilt pieces is the split's and the join's closing
// wait: it counts the bytes still to reach the disk down to none, before the
// pieces are read back from there.
TEST(RepairSetTest, TheFlushCountsTheBytesStillToReachTheDisk) {
  RecoverySplit split(9 * kMiB + 77, 2 * kMiB, 1);
  split.Remove(split.Piece(2));
  RecordingHost host;
  CancelFlag cancelled{false};
  RunOutcome outcome = RepairSet({split.Manifest()}, host, cancelled);
  ASSERT_TRUE(outcome.Succeeded()) << LogText(host);
  const std::vector<RunPhase>& phases = host.phases;
  const auto waiting = std::find(phases.begin(), phases.end(), RunPhase::kWaitingForDisk);
  ASSERT_NE(waiting, phases.end());
  // The search covers only the phases before the wait and returns its end, waiting, when the
  // read-back is not among them.
  EXPECT_EQ(std::find(phases.begin(), waiting, RunPhase::kCheckingRebuilt), waiting);
  const std::vector<RecordingHost::Count> counts = host.CountsIn(RunPhase::kWaitingForDisk);
  ASSERT_FALSE(counts.empty());
  const int64_t total = counts.front().total;
  for (const RecordingHost::Count& count : counts) EXPECT_EQ(count.total, total);
  // A total of zero is accepted, since nothing may be left to flush when the wait begins.
  if (total > 0) {
    EXPECT_EQ(counts.back().done, total) << "all of it on the disk";
  }
}

// A repair that an error stopped says so in its verdict, and its error is
// the outcome's: neither is found by reading the log.
TEST(RepairSetTest, AFailedRepairCarriesItsVerdictAndError) {
  RecoverySplit split(9 * kMiB + 77, 2 * kMiB, 1);
  split.Remove(split.Piece(3));
  RecordingHost host;
  CancelFlag cancelled{false};
  // Unlike a short write, this one fails with an error number, so the stop reason is kError and
  // the system's text for it appears in the outcome's error.
  InjectFileFault({FileOp::Write, 2, "orig.bin.0003", 5, 0});
  RunOutcome outcome = RepairSet({split.Manifest()}, host, cancelled);
  ClearFileFaults();
  EXPECT_EQ(outcome.stop, StopReason::kError);
  EXPECT_EQ(outcome.verdict, "Set NOT repaired: nothing was changed.");
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_NE(outcome.error->find("Input/output error"), std::string::npos) << *outcome.error;
  EXPECT_EQ(RecordingHost::Message(host.lines.back()), "ERROR: " + *outcome.error);
}

TEST(RepairSetTest, ARebuiltPieceThatDoesNotReadBackTakesNoName) {
  RecoverySplit split(5 * kMiB, 2 * kMiB, 1);
  // With the piece gone, the scan has nothing to read under this name, so the first read counted
  // by the fault is the read-back's.
  split.Remove(split.Piece(2));
  const std::map<std::string, FileState> damaged = SetState(split);
  // The read-back's first read of the rebuilt piece fails.
  InjectFileFault({FileOp::Read, 1, "orig.bin.0002"});
  RecordingHost host;
  CancelFlag cancelled{false};
  RunOutcome outcome = RepairSet({split.SetPath(split.Piece(1))}, host, cancelled);
  ClearFileFaults();
  EXPECT_FALSE(outcome.Succeeded());
  EXPECT_TRUE(Logged(host, "Set NOT repaired: a rebuilt piece did not read back as written; nothing was changed."))
      << LogText(host);
  EXPECT_EQ(SetState(split), damaged);
}

TEST(RepairSetTest, AFileThatNamesNoSetIsRefused) {
  RecoverySplit split(kMiB, kMiB, 1);
  RecordingHost host;
  CancelFlag cancelled{false};
  RunOutcome outcome = RepairSet({split.dir.File("orig.bin")}, host, cancelled);
  EXPECT_FALSE(outcome.Succeeded());
  // Stops the test here if there is no error, since the next line dereferences the optional.
  ASSERT_TRUE(outcome.error);
  EXPECT_NE(outcome.error->find("is no manifest (.info), SFV file (.sfv), piece"), std::string::npos) << *outcome.error;
}

}  // namespace
}  // namespace partiva
