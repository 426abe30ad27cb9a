// The order of trust: the set's lists outrank the recovery headers, a
// header a list contradicts is refused by name, and only without a list do
// the headers decide. Every run sees a set the same way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "join/join_run.h"
#include "recovery/set_opening.h"
#include "repair/repair_set.h"
#include "set/sfv_file.h"
#include "testkit/recording_host.h"
#include "testkit/recovery_split.h"
#include "verify/verify_set.h"

namespace partiva {
namespace {

using testkit::RecordingHost;
using testkit::RecoverySplit;

constexpr int64_t kMiB = 1 << 20;
constexpr int64_t kSize = 9 * kMiB + 77;  // five pieces of 2 MiB, the last shorter

bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Puts the recovery pieces of another split of orig.bin in the set's place.
void BringRecoveryPiecesOf(const RecoverySplit& other, const RecoverySplit& split, int count) {
  for (int n = 1; n <= count; ++n) {
    std::rename(other.SetPath(other.Recovery(n)).c_str(), split.SetPath(split.Recovery(n)).c_str());
  }
}

std::vector<std::string> Texts(const RecoveryPieces& pieces) {
  std::vector<std::string> texts;
  for (const RefusedRecoveryPiece& refused : pieces.refused) texts.push_back(refused.Text());
  return texts;
}

struct TrustCase {
  const char* what;
  std::function<void(const RecoverySplit&)> arrange;
  bool usable;                       // whether a header is used
  std::vector<std::string> refused;  // the refused files' texts
  bool joins = true;                 // whether the set verifies (when listed) and joins
  // Whether verify finds nothing wrong: a refused file in the place of one
  // of the set's own recovery pieces (that a used header counts) is a loss.
  bool verifies = true;
};

TEST(SetOpeningTest, TheListsOutrankTheRecoveryHeaders) {
  const std::string another = "made for another split of orig.bin";
  // clang-format off
  const TrustCase cases[] = {
      {"SFV only, and another split's recovery pieces of an original of the same size",
       [](const RecoverySplit& s) {
         s.Remove("orig.bin.info");
         RecoverySplit other(kSize, 2 * kMiB, 2, 99);
         BringRecoveryPiecesOf(other, s, 2);
       },
       false, {"orig.bin.rec01: " + another, "orig.bin.rec02: " + another}},
      {"SFV only, another split whose original differs in its last piece alone",
       [](const RecoverySplit& s) {
         s.Remove("orig.bin.info");
         RecoverySplit other(kSize + 1, 2 * kMiB, 2);  // the same bytes but one
         BringRecoveryPiecesOf(other, s, 2);
       },
       false, {"orig.bin.rec01: " + another, "orig.bin.rec02: " + another}},
      {"SFV only, one of its lines wrong and the piece as the header says",
       [](const RecoverySplit& s) {
         s.Remove("orig.bin.info");
         std::vector<SfvEntry> entries = ReadSfv(s.SetPath("orig.bin.sfv"));
         entries[2].crc ^= 1;
         testkit::WriteFile(s.SetPath("orig.bin.sfv"), SfvText(entries));
       },
       true, {}, false},
      {"a manifest, and a header of another original",
       [](const RecoverySplit& s) {
         s.Remove("orig.bin.sfv");
         RecoverySplit other(kSize, 2 * kMiB, 2, 99);
         BringRecoveryPiecesOf(other, s, 1);
       },
       true, {"orig.bin.rec01: " + another}, true, false},
      {"headers only: the set's own", [](const RecoverySplit& s) { s.Remove("orig.bin.info"), s.Remove("orig.bin.sfv"); },
       true, {}},
      {"headers only, two splits: the one most pieces agree on",
       [](const RecoverySplit& s) {
         s.Remove("orig.bin.info"), s.Remove("orig.bin.sfv");
         RecoverySplit other(kSize, 2 * kMiB, 3, 99);
         std::rename(other.SetPath(other.Recovery(3)).c_str(), s.SetPath(s.Recovery(3)).c_str());
       },
       true, {"orig.bin.rec03: not part of this set"}},
  };
  // clang-format on
  for (const TrustCase& c : cases) {
    SCOPED_TRACE(c.what);
    RecoverySplit split(kSize, 2 * kMiB, 2);
    c.arrange(split);
    const OpenedSet opened = OpenSet(split.SetPath(split.Piece(1)));
    EXPECT_EQ(opened.recovery.Usable(), c.usable);
    EXPECT_EQ(Texts(opened.recovery), c.refused);
    // Whatever the headers say, a set its lists prove good verifies and joins.
    if (!c.joins) continue;
    RecordingHost host;
    CancelFlag cancelled{false};
    if (opened.set.Listed()) {
      EXPECT_EQ(VerifySet({split.SetPath(split.Piece(2))}, host, cancelled).Succeeded(), c.verifies);
    }
    JoinSettings settings{
        split.SetPath(split.Piece(1)), split.OutFolder(), opened.set.Paths(), 4 * 1024 * 1024, opened.set, false};
    RecordingHost join_host;
    EXPECT_TRUE(JoinFiles(settings, join_host, cancelled).Succeeded());
    EXPECT_TRUE(testkit::ReadFile(split.OutFolder() + "/orig.bin") == split.data);
    std::string join_log;
    for (const std::string& line : join_host.lines) join_log += line + "\n";
    for (const std::string& refused : c.refused) EXPECT_NE(join_log.find(refused), std::string::npos) << join_log;
  }
}

// The case that rewrote good pieces: an SFV-good set, a piece of it
// missing, and the recovery pieces of another split whose header says other
// bytes for it. Nothing the SFV contradicts takes the piece's name.
TEST(SetOpeningTest, RepairNeverWritesWhatTheListsContradict) {
  RecoverySplit split(kSize, 2 * kMiB, 2);
  split.Remove("orig.bin.info");
  RecoverySplit other(kSize, 2 * kMiB, 2, 99);
  BringRecoveryPiecesOf(other, split, 2);
  split.Remove(split.Piece(3));
  RecordingHost host;
  CancelFlag cancelled{false};
  RunOutcome outcome = RepairSet({split.SetPath("orig.bin.sfv")}, host, cancelled);
  EXPECT_FALSE(outcome.Succeeded());
  std::string log;
  for (const std::string& line : host.lines) log += line + "\n";
  EXPECT_NE(log.find("orig.bin.rec01: made for another split of orig.bin"), std::string::npos) << log;
  EXPECT_FALSE(Exists(split.SetPath(split.Piece(3)))) << log;
  EXPECT_TRUE(testkit::ReadFile(split.SetPath(split.Piece(2))) == split.data.substr(2 * kMiB, 2 * kMiB));
}

// A header the SFV cannot disprove (the piece it differs on is missing) is
// used, but the piece it rebuilds must still match the SFV line before it
// takes its name.
TEST(SetOpeningTest, ARebuiltPieceIsHeldAgainstTheListsBeforeItTakesItsName) {
  RecoverySplit split(kSize, 2 * kMiB, 2);
  split.Remove("orig.bin.info");
  std::vector<SfvEntry> entries = ReadSfv(split.SetPath("orig.bin.sfv"));
  entries[2].crc ^= 1;
  testkit::WriteFile(split.SetPath("orig.bin.sfv"), SfvText(entries));
  split.Remove(split.Piece(3));
  ASSERT_TRUE(OpenSet(split.SetPath("orig.bin.sfv")).recovery.Usable());
  RecordingHost host;
  CancelFlag cancelled{false};
  RunOutcome outcome = RepairSet({split.SetPath("orig.bin.sfv")}, host, cancelled);
  EXPECT_FALSE(outcome.Succeeded());
  std::string log;
  for (const std::string& line : host.lines) log += line + "\n";
  EXPECT_NE(log.find("orig.bin.0003: rebuilt with CRC-32"), std::string::npos) << log;
  EXPECT_NE(log.find("Set NOT repaired: a rebuilt piece does not match orig.bin.sfv"), std::string::npos) << log;
  EXPECT_FALSE(Exists(split.SetPath(split.Piece(3)))) << log;
}

// An empty file named like a third recovery piece beside a set of two: no
// piece of the set, named alike by verify, repair and join, and no fault.
TEST(SetOpeningTest, AStrayRecoveryNameIsNotPartOfTheSet) {
  RecoverySplit split(kSize, 2 * kMiB, 2);
  testkit::WriteFile(split.SetPath(split.Recovery(3)), "");
  const std::string stray = "orig.bin.rec03: not part of this set";
  auto logged = [&](const RecordingHost& host) {
    for (const std::string& line : host.lines) {
      if (RecordingHost::Message(line) == stray) return true;
    }
    return false;
  };
  CancelFlag cancelled{false};
  RecordingHost verify;
  EXPECT_TRUE(VerifySet({split.Manifest()}, verify, cancelled).Succeeded());
  EXPECT_TRUE(logged(verify));
  RecordingHost repair;
  EXPECT_TRUE(RepairSet({split.Manifest()}, repair, cancelled).Succeeded());
  EXPECT_TRUE(logged(repair));
  EXPECT_EQ(testkit::ReadFile(split.SetPath(split.Recovery(3))), "");
  const OpenedSet opened = OpenSet(split.Manifest());
  JoinSettings settings{
      split.SetPath(split.Piece(1)), split.OutFolder(), opened.set.Paths(), 4 * 1024 * 1024, opened.set, false};
  RecordingHost join;
  EXPECT_TRUE(JoinFiles(settings, join, cancelled).Succeeded());
  EXPECT_TRUE(logged(join));
}

}  // namespace
}  // namespace partiva
