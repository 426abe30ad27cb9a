#include <gtest/gtest.h>

#include <cstring>

#include "recovery/set_opening.h"
#include "recovery/stripe_store.h"
#include "testkit/recovery_split.h"

namespace partiva {
namespace {

using testkit::RecoverySplit;

constexpr int64_t kMiB = 1 << 20;

// The bytes of stripe s of data piece d as the original holds them.
std::string OriginalStripe(const RecoverySplit& split, const RecoveryLayout& layout, int64_t d, int64_t s) {
  const int64_t length = layout.StripeLengthIn(layout.DataPieceLength(d), s);
  if (length == 0) return "";
  return split.data.substr(static_cast<size_t>(d * layout.piece_size + s * layout.stripe_size),
                           static_cast<size_t>(length));
}

// Whether the stripe rebuilt into buffer holds the original's bytes (a
// bool, so that a failure does not print megabytes).
bool Holds(const std::vector<uint8_t>& buffer, const std::string& expected) {
  return buffer.size() >= expected.size() && std::memcmp(buffer.data(), expected.data(), expected.size()) == 0;
}

TEST(StripeStoreTest, ASplitWritesRecoveryPiecesThatRebuildAnyTwoLostPieces) {
  // Five pieces of 2.5 MiB (three stripes, the last a half), the last piece shorter.
  RecoverySplit split(11 * kMiB + 123, 5 * kMiB / 2, 2);
  RecoveryPieces pieces = TrustedRecoveryPieces(ResolvePieceSet(split.dir.File("set"), "orig.bin"));
  ASSERT_TRUE(pieces.Usable());
  EXPECT_TRUE(pieces.refused.empty());
  EXPECT_EQ(pieces.Found(), 2);
  const RecoveryLayout& layout = pieces.header->layout;
  EXPECT_EQ(layout.data_count, 5);
  EXPECT_EQ(layout.StripeCount(), 3);
  EXPECT_EQ(pieces.header->source_crc, testkit::ZlibCrc(split.data));

  split.Remove(split.Piece(2));
  split.Remove(split.Piece(5));  // the short one
  StripeStore store(pieces);
  std::vector<uint8_t> a(layout.stripe_size), b(layout.stripe_size);
  for (int64_t s = 0; s < layout.StripeCount(); ++s) {
    EXPECT_FALSE(store.ReadGoodStripe(1, s, a.data()));
    ASSERT_EQ(store.Rebuild(s, {1, 4}, {a.data(), b.data()}, {1, 4}), 0);
    EXPECT_TRUE(Holds(a, OriginalStripe(split, layout, 1, s))) << "stripe " << s;
    EXPECT_TRUE(Holds(b, OriginalStripe(split, layout, 4, s))) << "stripe " << s;
  }
}

TEST(StripeStoreTest, AStripeWithMoreBadPiecesThanRecoveryPiecesSaysHowManyMoreItNeeds) {
  RecoverySplit split(11 * kMiB / 2, 2 * kMiB, 1);
  RecoveryPieces pieces = TrustedRecoveryPieces(ResolvePieceSet(split.dir.File("set"), "orig.bin"));
  ASSERT_TRUE(pieces.Usable());
  split.Damage(split.Piece(1), 10);
  split.Damage(split.Piece(2), 20);
  split.Damage(split.Piece(3), kMiB + 5);  // the short piece's second stripe: another stripe
  StripeStore store(pieces);
  std::vector<uint8_t> out(kMiB);
  // Stripe 0: piece 1 wanted, piece 2 found bad on the way, the recovery piece alone is not enough.
  EXPECT_EQ(store.Rebuild(0, {0}, {out.data()}), 1);
  // Stripe 1 of piece 3 has only itself bad: rebuilt from pieces 1, 2 and the recovery piece.
  EXPECT_EQ(store.Rebuild(1, {2}, {out.data()}), 0);
  EXPECT_TRUE(Holds(out, OriginalStripe(split, pieces.header->layout, 2, 1)));
}

}  // namespace
}  // namespace partiva
