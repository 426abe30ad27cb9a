/*
 * Checks what VerifySet reports for sets with recovery pieces. The first test is a table: each
 * case makes a new set with RecoverySplit, breaks it through arrange, verifies it starting from
 * one of its files, and compares the log with regular expressions. Findings cuts the log down to
 * the lines that matter for that comparison. The second test presses Cancel as the checking phase
 * begins and looks at how the run ends.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "set/sfv_file.h"
#include "testkit/recording_host.h"
#include "testkit/recovery_split.h"
#include "verify/verify_set.h"

namespace partiva {
namespace {

using testkit::RecordingHost;
using testkit::RecoverySplit;
using Lines = std::vector<std::string>;

// 1048576 bytes. It is also the stripe length that the byte ranges in the expected lines show.
constexpr int64_t kMiB = 1 << 20;

// The time-stamped lines after the header, the elapsed time left out.
Lines Findings(const RecordingHost& host) {
  Lines found;
  // The header is taken to be four lines long, so a log of four lines or fewer gives no findings.
  for (size_t i = 4; i < host.lines.size(); ++i) {
    std::string message = RecordingHost::Message(host.lines[i]);
    if (!message.starts_with("Elapsed Time: ")) found.push_back(message);
  }
  return found;
}

// One row of the table. A row describes a single kind of damage, or none, together with everything
// the log must then say, in order.
struct RecoveryVerifyCase {
  const char* what;
  int32_t recovery;
  // Changes the set after the split and before the verification; an intact set has an empty
  // function here.
  std::function<void(const RecoverySplit&)> arrange;
  // The file handed to VerifySet. The rows vary it between manifest, SFV file, data piece and
  // recovery piece, since a check may start from each of them.
  std::string file;  // in the set's folder
  Lines log;         // Findings(), as regular expressions
  // False even when the damage is repairable. The one damaged set that still passes is the one
  // whose only recovery piece has a bad header: no recovery check takes place, and the data pieces
  // are whole.
  bool succeeded;
};

// Five pieces of 2 MiB (two stripes), the last of 1 MiB and a bit.
TEST(VerifyRecoveryTest, ChecksTheRecoveryPiecesTooAndSaysWhetherTheSetCanBeRepaired) {
  // The ranges in the rows below are whole stripes. In a recovery piece they start after 4096
  // bytes of header: damage at 4096 + 1048576 + 1 = 1052673 lies in the second stripe, 1052672 to
  // 2101247. A data piece has no header, so damage at 1048576 + 5 is reported as 1048576 to
  // 2097151.
  const std::string checking = "Checking 5 pieces listed in orig.bin.info and orig.bin.sfv";
  const std::string verified = "Set verified: every listed piece is there, with its size and checksum.";
  // The parentheses are escaped because the text is used as a regular expression. The CRC-32
  // values are matched by form only, eight hex digits each.
  const std::string crc_line =
      "damaged, CRC-32 [0-9A-F]{8} where [0-9A-F]{8} is listed \\(orig.bin.info agrees with "
      "orig.bin.sfv\\)";
  // clang-format off
  const RecoveryVerifyCase cases[] = {
      {"an intact set", 2, [](auto&) {}, "orig.bin.info",
       {checking, "Checking 2 of 2 recovery pieces too", verified}, true},
      {"an intact set, from a recovery piece", 1, [](auto&) {}, "orig.bin.rec01",
       {checking, "Checking 1 of 1 recovery pieces too", verified}, true},
      {"a damaged data piece", 2, [](auto& s) { s.Damage(s.Piece(2), 77); }, "orig.bin.0001",
       {checking, "Checking 2 of 2 recovery pieces too", "orig.bin.0002: " + crc_line,
        "1 damaged, repairable", "Set FAILED verification: 1 damaged."},
       false},
      {"a missing recovery piece", 2, [](auto& s) { s.Remove(s.Recovery(2)); }, "orig.bin.sfv",
       {checking, "Checking 1 of 2 recovery pieces too", "orig.bin.rec02: missing",
        "1 missing, repairable", "Set FAILED verification: 1 missing."},
       false},
      {"a recovery piece damaged in its second stripe", 1, [](auto& s) { s.Damage(s.Recovery(1), 4096 + kMiB + 1); },
       "orig.bin.info",
       {checking, "Checking 1 of 1 recovery pieces too", "orig.bin.rec01: damaged in bytes 1052672 to 2101247",
        "1 damaged, repairable", "Set FAILED verification: 1 damaged."},
       false},
      {"a damaged data piece, manifest alone: the stripes name it", 1,
       [](auto& s) { s.Remove("orig.bin.sfv"), s.Damage(s.Piece(3), kMiB + 5); }, "orig.bin.info",
       {"Checking 5 pieces listed in orig.bin.info", "Checking 1 of 1 recovery pieces too",
        "orig.bin.0003: damaged in bytes 1048576 to 2097151", "1 damaged, repairable",
        "Set FAILED verification: 1 damaged."},
       false},
      {"two bad pieces in a stripe, one recovery piece", 1,
       [](auto& s) { s.Remove(s.Piece(1)), s.Damage(s.Piece(4), 3); }, "orig.bin.info",
       {checking, "orig.bin.0001: missing", "Checking 1 of 1 recovery pieces too", "orig.bin.0004: " + crc_line,
        "not repairable: stripe 1 has 2 bad pieces, 1 recovery pieces",
        "Set FAILED verification: 1 damaged, 1 missing."},
       false},
      {"a recovery piece with a damaged header beside a good one", 2, [](auto& s) { s.Damage(s.Recovery(1), 100); },
       "orig.bin.info",
       {checking, "Checking 1 of 2 recovery pieces too", "orig.bin.rec01: its header is damaged",
        "1 damaged, repairable", "Set FAILED verification: 1 damaged."},
       false},
      {"a recovery header whose zero padding, which its CRC does not cover, has a bit flipped", 2,
       [](auto& s) { s.Damage(s.Recovery(2), 4000); }, "orig.bin.info",
       {checking, "Checking 1 of 2 recovery pieces too", "orig.bin.rec02: its header is damaged",
        "1 damaged, repairable", "Set FAILED verification: 1 damaged."},
       false},
      {"the only recovery piece with a damaged header: named, the pieces checked as before", 1,
       [](auto& s) { s.Damage(s.Recovery(1), 100); }, "orig.bin.info",
       {checking, "orig.bin.rec01: its header is damaged, so it is not used", verified}, true},
      {"a missing piece its SFV line gives another CRC-32 than the recovery pieces would rebuild", 1,
       [](auto& s) {
         // Without the manifest the SFV file is the only list left, and without piece 2 there is
         // no file to compute a CRC-32 from. The contradiction can then only show between the list
         // and the recovery pieces.
         s.Remove("orig.bin.info"), s.Remove(s.Piece(2));
         std::vector<SfvEntry> entries = ReadSfv(s.SetPath("orig.bin.sfv"));
         // Entry 1 is piece 2. Flipping a bit makes the listed value differ from the true one
         // whatever that is.
         entries[1].crc ^= 1;
         testkit::WriteFile(s.SetPath("orig.bin.sfv"), SfvText(entries));
       },
       "orig.bin.sfv",
       {"Checking 5 pieces listed in orig.bin.sfv", "orig.bin.0002: missing", "Checking 1 of 1 recovery pieces too",
        "orig.bin.0002: to be rebuilt with CRC-32 [0-9A-F]{8} where [0-9A-F]{8} is listed",
        "not repairable: orig.bin.sfv contradicts what the recovery pieces would rebuild",
        "Set FAILED verification: 1 missing."},
       false},
  };
  // clang-format on
  for (const RecoveryVerifyCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new set for each case, since arrange damages it. 9 MiB + 77 bytes in pieces of 2 MiB give
    // four full pieces and a fifth of 1 MiB + 77 bytes; the fixed default seed makes the content
    // the same each time.
    RecoverySplit split(9 * kMiB + 77, 2 * kMiB, c.recovery);
    c.arrange(split);
    RecordingHost host;
    CancelFlag cancelled{false};
    RunOutcome outcome = VerifySet({split.SetPath(c.file)}, host, cancelled);
    EXPECT_EQ(outcome.Succeeded(), c.succeeded);
    const Lines found = Findings(host);
    // Must stop the test on a mismatch, because the loop below indexes c.log by the positions in
    // found. The message prints all the findings, so the odd line can be seen.
    ASSERT_EQ(found.size(), c.log.size()) << ::testing::PrintToString(found);
    for (size_t i = 0; i < found.size(); ++i) {
      // regex_match has to cover the whole line, so extra text before or after the expected words
      // fails too.
      EXPECT_TRUE(std::regex_match(found[i], std::regex(c.log[i]))) << found[i] << "\n  expected " << c.log[i];
    }
    // The verdict is the last line before the elapsed time, whatever the damage.
    ASSERT_GE(host.lines.size(), 2u);
    // Ties the outcome to the log: the verdict returned to the caller is the same text that the
    // user reads.
    EXPECT_EQ(RecordingHost::Message(host.lines[host.lines.size() - 2]), outcome.verdict);
    EXPECT_TRUE(RecordingHost::Message(host.lines.back()).starts_with("Elapsed Time: "));
  }
}

// A set whose pieces are all missing reads nothing for them: a Cancel is
// still seen at once, not after the last of them.
TEST(VerifyRecoveryTest, ACancelIsSeenAmongMissingPieces) {
  // 50 KiB in pieces of 1 KiB gives exactly 50 pieces, all removed below, while the lists and
  // recovery pieces stay.
  RecoverySplit split(50 * 1024, 1024, 2);
  for (int number = 1; number <= 50; ++number) split.Remove(split.Piece(number));
  RecordingHost host;
  CancelFlag cancelled{false};
  // Has to be set before VerifySet runs: the host sets the flag from inside the call that begins
  // the phase.
  host.CancelAtPhase(&cancelled, RunPhase::kCheckingSet);
  RunOutcome outcome = VerifySet({split.Manifest()}, host, cancelled);
  EXPECT_TRUE(outcome.Cancelled());
  EXPECT_EQ(outcome.phase, RunPhase::kCheckingSet);
  // Zero means the run stopped before it counted any progress in this phase, however many pieces
  // were still to be looked at.
  EXPECT_EQ(outcome.phase_done, 0);
  // A cancelled run ends with this line; no elapsed time follows it, unlike in the cases above.
  EXPECT_EQ(RecordingHost::Message(host.lines.back()), "ERROR: Operation cancelled.");
}

}  // namespace
}  // namespace partiva
