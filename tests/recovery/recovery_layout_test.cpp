/*
 * Checks the arithmetic that divides an original into data pieces, groups and stripes, and the
 * names its pieces are given and recognised by.
 */
#include <gtest/gtest.h>

#include "recovery/recovery_layout.h"

namespace partiva {
namespace {

TEST(RecoveryLayoutTest, GroupsHoldAtMost255PiecesWithTheirRecoveryPieces) {
  struct Case {
    int64_t pieces;
    int32_t recovery;
    int64_t width, groups, last_group_width;
  };
  // Recovery pieces count towards the 255: 99 of them leave room for 156 data pieces, so 1000 need
  // 7 groups, the last with 1000 - 6 * 156 = 64.
  for (Case c : {Case{21, 2, 21, 1, 21}, Case{253, 2, 253, 1, 253}, Case{254, 2, 253, 2, 1}, Case{1000, 99, 156, 7, 64},
                 Case{1, 1, 1, 1, 1}}) {
    // Three bytes short of full pieces, so the last one holds 7 of its 10 bytes.
    RecoveryLayout layout = MakeRecoveryLayout(c.pieces * 10 - 3, 10, c.recovery);
    EXPECT_EQ(layout.data_count, c.pieces);
    EXPECT_EQ(layout.GroupWidth(), c.width);
    EXPECT_EQ(layout.GroupCount(), c.groups);
    EXPECT_EQ(layout.DataCountOf(c.groups - 1), c.last_group_width);
    EXPECT_EQ(layout.TotalRecoveryPieces(), c.groups * c.recovery);
    EXPECT_EQ(layout.DataPieceLength(c.pieces - 1), 7);
  }
}

TEST(RecoveryLayoutTest, StripesAreOneMebibyteUpTo65536PerPiece) {
  EXPECT_EQ(ChooseStripeSize(100'000'000), 1 << 20);
  EXPECT_EQ(ChooseStripeSize(int64_t{64} << 30), 1 << 20);
  // 64 GiB is exactly 65536 stripes of 1 MiB; one byte more doubles the stripe.
  EXPECT_EQ(ChooseStripeSize((int64_t{64} << 30) + 1), 2 << 20);
  RecoveryLayout layout = MakeRecoveryLayout(2'500'000, 1'000'000, 2);
  EXPECT_EQ(layout.StripeCount(), 1);
  EXPECT_EQ(layout.StripeLengthIn(500'000, 0), 500'000);
  EXPECT_EQ(layout.StripeLengthIn(500'000, 1), 0);
}

TEST(RecoveryLayoutTest, Names) {
  EXPECT_EQ(RecoveryPieceName("a.iso", 0), "a.iso.rec01");
  EXPECT_EQ(RecoveryPieceName("a.iso", 99), "a.iso.rec100");
  EXPECT_EQ(RecoveryPieceNumber("a.iso.rec07", "a.iso"), 7);
  EXPECT_EQ(RecoveryPieceNumber("a.iso.rec100", "a.iso"), 100);
  // Numbers start at 1, so 0 can mean "no recovery piece of this set". Padding stops at two
  // digits: rec7 and rec007 are both refused.
  for (const char* other : {"a.iso.rec7", "a.iso.rec", "a.iso.recx1", "b.iso.rec01", "a.iso.rec007", "a.iso.0001"}) {
    EXPECT_EQ(RecoveryPieceNumber(other, "a.iso"), 0) << other;
  }
  EXPECT_EQ(DataPieceName("a", 0), "a.0001");
}

}  // namespace
}  // namespace partiva
