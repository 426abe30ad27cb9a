/*
 * Splits an original with two recovery pieces, harms the set in a different way for each case, and
 * joins what is left into a file. Each table row names the harm, a text the log must hold and
 * whether the join may succeed. A fresh split is harmed first and only then resolved and joined,
 * so the join sees the set as a user would find it. A join that succeeds must give back the
 * original's bytes, and one that fails must leave no output file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "join/join_run.h"
#include "set/piece_set.h"
#include "testkit/recording_host.h"
#include "testkit/recovery_split.h"

namespace partiva {
namespace {

using testkit::RecordingHost;
using testkit::RecoverySplit;

constexpr int64_t kMiB = 1 << 20;

struct JoinResult {
  RunOutcome outcome;
  RecordingHost host;
  bool output_exists = false;
  std::string output;
};

// The set is resolved from the files present at this moment, so any harm must be done before the
// call. When there is no output file, output stays empty and output_exists tells that apart from
// an empty file.
JoinResult Join(const RecoverySplit& split, const std::string& chosen) {
  JoinResult result;
  PieceSet set = ResolveChosenPiece(split.SetPath(chosen));
  JoinSettings settings{split.SetPath(chosen), split.OutFolder(), set.Paths(), 4 * 1024 * 1024, set, false};
  CancelFlag cancelled{false};
  result.outcome = JoinFiles(settings, result.host, cancelled);
  struct stat info {};
  result.output_exists = ::stat((split.OutFolder() + "/orig.bin").c_str(), &info) == 0;
  if (result.output_exists) result.output = testkit::ReadFile(split.OutFolder() + "/orig.bin");
  return result;
}

std::string Log(const RecordingHost& host) {
  std::string log;
  for (const std::string& line : host.lines) log += line + "\n";
  return log;
}

// Six pieces of 2.5 MiB (three stripes each, the last stripe a half), the
// last piece shorter (2 MiB and 10 bytes), two recovery pieces.
struct Case {
  const char* what;
  std::function<void(const RecoverySplit&)> harm;
  bool joins;
  // Looked for anywhere in the joined log lines, in failing cases too, so part of a line is
  // enough.
  const char* log_has;
  std::vector<std::string> rebuilt;  // the outcome's, for the window's bar
};

TEST(RecoveryJoinTest, RebuildsWhatTheRecoveryPiecesCoverAndRefusesTheRest) {
  // clang-format off
  const Case cases[] = {
      {"nothing lost", [](const RecoverySplit&) {}, true, "Joined file matches orig.bin.info and orig.bin.sfv", {}},
      {"one data piece missing", [](const RecoverySplit& s) { s.Remove(s.Piece(3)); }, true,
       "Rebuilt orig.bin.0003, bytes 0 to 2621439, from the other pieces of its group.", {"orig.bin.0003"}},
      {"a data piece missing, no SFV file",
       [](const RecoverySplit& s) {
         s.Remove(s.Piece(2));
         s.Remove("orig.bin.sfv");
       },
       true, "Joined file matches orig.bin.info, the original's size and checksums.", {"orig.bin.0002"}},
      {"a data and a recovery piece missing",
       [](const RecoverySplit& s) {
         s.Remove(s.Piece(1));
         s.Remove(s.Recovery(2));
       },
       true, "Rebuilt orig.bin.0001, bytes 0 to 2621439", {"orig.bin.0001"}},
      {"the last, shorter piece missing", [](const RecoverySplit& s) { s.Remove(s.Piece(6)); }, true,
       "Rebuilt orig.bin.0006, bytes 0 to 2097161", {"orig.bin.0006"}},
      {"damage in other stripes of four pieces",
       [](const RecoverySplit& s) {
         // Pieces 1 and 2 are both bad in the first stripe, which uses up both recovery pieces
         // there; piece 4 is bad only in the second and piece 5 only in the third. Four harmed
         // pieces can be rebuilt because the limit holds for each stripe, not for the whole set.
         s.Damage(s.Piece(1), 5);
         s.Damage(s.Piece(2), 5);
         s.Damage(s.Piece(4), kMiB + 5);
         s.Damage(s.Piece(5), 2 * kMiB + 5);
       },
       true, "Rebuilt orig.bin.0005, bytes 2097152 to 2621439",
       {"orig.bin.0001", "orig.bin.0002", "orig.bin.0004", "orig.bin.0005"}},
      {"a damaged recovery header and a missing piece",
       [](const RecoverySplit& s) {
         s.Damage(s.Recovery(1), 100);  // in the header's table
         s.Remove(s.Piece(2));
       },
       true, "Recovery piece refused: orig.bin.rec01: its header is damaged", {"orig.bin.0002"}},
      {"a recovery piece of another split of the same name and a missing piece",
       [](const RecoverySplit& s) {
         // One byte longer than the set under test, with the same name and piece size. The rename
         // replaces the set's own second recovery piece, so the first alone must make up for piece
         // 5.
         RecoverySplit other(14 * kMiB + kMiB / 2 + 11, 5 * kMiB / 2, 2);
         std::rename(other.SetPath(other.Recovery(2)).c_str(), s.SetPath(s.Recovery(2)).c_str());
         s.Remove(s.Piece(5));
       },
       true, "Recovery piece refused: orig.bin.rec02: made for another split of orig.bin", {"orig.bin.0005"}},
      {"three pieces missing",
       [](const RecoverySplit& s) {
         // Two data pieces are gone and one recovery piece is left to stand in for them, hence the
         // 1 more piece in the message.
         s.Remove(s.Piece(1));
         s.Remove(s.Piece(2));
         s.Remove(s.Recovery(1));
       },
       false,
       "Cannot rebuild the set: 3 pieces of the set are missing (orig.bin.0001 to orig.bin.0002, orig.bin.rec01) and "
       "it has 2 recovery pieces: 1 more piece is needed.",
       {}},
      {"three pieces damaged in one stripe",
       [](const RecoverySplit& s) {
         s.Damage(s.Piece(1), kMiB + 1);
         s.Damage(s.Piece(3), kMiB + 2);
         s.Damage(s.Recovery(2), 4096 + kMiB + 3);
       },
       false,
       "Cannot rebuild bytes 1048576 to 2097151 of orig.bin.0001: too many pieces of its group are missing or "
       "damaged there; 1 more good piece would be needed",
       {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 15204362 bytes: five pieces of 2621440 leave 2097162 for the sixth, whose bytes are
    // therefore 0 to 2097161.
    RecoverySplit split(14 * kMiB + kMiB / 2 + 10, 5 * kMiB / 2, 2);
    c.harm(split);
    // A piece that is still there, as a user would choose it.
    struct stat info {};
    const std::string chosen =
        ::stat(split.SetPath(split.Piece(4)).c_str(), &info) == 0 ? split.Piece(4) : split.Piece(5);
    JoinResult result = Join(split, chosen);
    const std::string log = Log(result.host);
    EXPECT_NE(log.find(c.log_has), std::string::npos) << log;
    EXPECT_EQ(result.outcome.Succeeded(), c.joins) << log;
    EXPECT_EQ(result.output_exists, c.joins);
    if (c.joins) {
      // Data pieces only, in piece order: a lost recovery piece is not listed.
      EXPECT_EQ(result.outcome.rebuilt, c.rebuilt);
      EXPECT_EQ(testkit::ZlibCrc(result.output), testkit::ZlibCrc(split.data));
      // EXPECT_TRUE on the comparison keeps megabytes of data out of a failure message; the
      // checksums above give short values to print.
      EXPECT_TRUE(result.output == split.data);
    }
  }
}

}  // namespace
}  // namespace partiva
