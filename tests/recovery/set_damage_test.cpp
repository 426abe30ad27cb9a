/*
 * Splits an original into a real set on disk, harms some of its files, and checks what a scan
 * reports about them. The recovery pieces are opened first, a stripe store is built on them, and
 * the scan walks that store to give a CRC and a list of bad stripes for the pieces. From that
 * damage comes the verdict, which is reached stripe by stripe: a set can have more bad pieces than
 * recovery pieces and still be repairable. The last test checks the wording of a failed verdict on
 * layouts alone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "recovery/set_damage.h"
#include "recovery/set_opening.h"
#include "testkit/recovery_split.h"

namespace partiva {
namespace {

using testkit::RecoverySplit;

// Also the stripe size for originals this small, so offset kMiB in a data piece is the first byte
// of its second stripe, and 2 * kMiB - 1 the last.
constexpr int64_t kMiB = 1 << 20;

struct DamageCase {
  const char* what;
  std::function<void(const RecoverySplit&)> arrange;
  // bad stripes by piece name, counted from 0, while the verdict's text counts from 1
  std::map<std::string, std::vector<int64_t>> bad;  // bad stripes by piece name
  std::string text;
};

// Five pieces of 2 MiB (two stripes), the last of 1 MiB and a bit, and two
// recovery pieces: any two bad pieces in a stripe can be rebuilt.
TEST(SetDamageTest, ReadsEveryStripeAndSaysWhetherTheSetCanBeRepaired) {
  // clang-format off
  const DamageCase cases[] = {
      {"nothing damaged", [](auto&) {}, {}, "0 damaged, repairable"},
      {"a data piece and a recovery piece missing",
       [](auto& s) { s.Remove(s.Piece(2)), s.Remove(s.Recovery(1)); },
       {{"orig.bin.0002", {0, 1}}, {"orig.bin.rec01", {0, 1}}},
       "2 missing, repairable"},
      {"three pieces damaged, no more than two in a stripe",
       [](auto& s) { s.Damage(s.Piece(1), 5), s.Damage(s.Recovery(2), 4096 + 7), s.Damage(s.Piece(3), kMiB + 9); },
       {{"orig.bin.0001", {0}}, {"orig.bin.rec02", {0}}, {"orig.bin.0003", {1}}},
       "3 damaged, repairable"},
      {"three bad pieces in the second stripe",
       [](auto& s) { s.Remove(s.Piece(5)), s.Damage(s.Piece(1), kMiB), s.Damage(s.Piece(4), 2 * kMiB - 1); },
       {{"orig.bin.0005", {0, 1}}, {"orig.bin.0001", {1}}, {"orig.bin.0004", {1}}},
       "not repairable: stripe 2 has 3 bad pieces, 2 recovery pieces"},
      {"a piece one byte short", [](auto& s) { testkit::WriteFile(s.SetPath(s.Piece(3)), s.data.substr(4 * kMiB, 2 * kMiB - 1)); },
       {{"orig.bin.0003", {1}}}, "1 damaged, repairable"},
      {"a damaged recovery header: the piece counts as lost",
       [](auto& s) { s.Damage(s.Recovery(1), 20); }, {{"orig.bin.rec01", {0, 1}}}, "1 damaged, repairable"},
  };
  // clang-format on
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    RecoverySplit split(9 * kMiB + 77, 2 * kMiB, 2);
    c.arrange(split);
    // Opened only after the damage is done, so a spoilt recovery header is met here; the set stays
    // usable through the other recovery piece's header.
    RecoveryPieces pieces = TrustedRecoveryPieces(ResolvePieceSet(split.dir.File("set"), "orig.bin"));
    ASSERT_TRUE(pieces.Usable());
    StripeStore store(pieces);
    int64_t read = 0;
    std::optional<SetDamage> damage =
        ScanSetDamage(store, {[&](int64_t bytes) { read += bytes; }, [] { return false; }});
    ASSERT_TRUE(damage);
    // Progress must add up to the announced total even when pieces are missing or short.
    EXPECT_EQ(read, BytesToScan(store));
    std::map<std::string, std::vector<int64_t>> bad;
    for (int64_t piece = 0; piece < store.PieceCount(); ++piece) {
      const PieceScan& scan = damage->pieces[static_cast<size_t>(piece)];
      // Only bad pieces are entered, so the comparison below also fails when a good piece is
      // reported bad.
      if (scan.Bad()) bad[store.NameOf(piece)] = scan.bad_stripes;
    }
    EXPECT_EQ(bad, c.bad);
    EXPECT_EQ(DamageText(store.Layout(), AssessDamage(store, *damage)), c.text);
  }
}

TEST(SetDamageTest, AGoodDataPieceHasTheCrcOfItsBytes) {
  RecoverySplit split(5 * kMiB / 2, 2 * kMiB, 1);
  RecoveryPieces pieces = TrustedRecoveryPieces(ResolvePieceSet(split.dir.File("set"), "orig.bin"));
  StripeStore store(pieces);
  std::optional<SetDamage> damage = ScanSetDamage(store, {});
  ASSERT_TRUE(damage);
  // This piece spans two stripes, so its CRC has to run on across the stripe boundary.
  EXPECT_EQ(damage->pieces[0].crc, testkit::ZlibCrc(split.data.substr(0, 2 * kMiB)));
  EXPECT_EQ(damage->pieces[1].crc, testkit::ZlibCrc(split.data.substr(2 * kMiB)));
}

TEST(SetDamageTest, AScanStopsWhenCancelled) {
  RecoverySplit split(3 * kMiB, kMiB, 1);
  RecoveryPieces pieces = TrustedRecoveryPieces(ResolvePieceSet(split.dir.File("set"), "orig.bin"));
  StripeStore store(pieces);
  int polls = 0;
  // The second poll asks for the stop: the scan must return nothing rather than partial damage,
  // and not poll again.
  EXPECT_FALSE(ScanSetDamage(store, {[](int64_t) {}, [&] { return ++polls == 2; }}));
  EXPECT_EQ(polls, 2);
}

TEST(SetDamageTest, AStripeThatCannotBeRebuiltNamesItsGroupWhenThereAreSeveral) {
  // 254 pieces are one more than the 253 that fit beside two recovery pieces, hence a second
  // group.
  const RecoveryLayout two_groups = MakeRecoveryLayout(254 * 1024, 1024, 2);
  ASSERT_EQ(two_groups.GroupCount(), 2);
  // Group and stripe are passed counting from 0 and printed counting from 1.
  EXPECT_EQ(UnrepairableStripeText(two_groups, 1, 0, 3), "stripe 1 of group 2 has 3 bad pieces, 2 recovery pieces");
  const RecoveryLayout one_group = MakeRecoveryLayout(20 * kMiB, 4 * kMiB, 1);
  EXPECT_EQ(UnrepairableStripeText(one_group, 0, 3, 2), "stripe 4 has 2 bad pieces, 1 recovery pieces");
}

}  // namespace
}  // namespace partiva
