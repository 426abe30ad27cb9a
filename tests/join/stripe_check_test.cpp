// The check a stream join holds each step of a piece to before it is
// written: one whole stripe from the piece's start, with its CRC-32.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "join/stripe_check.h"
#include "support/crc32.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

constexpr int64_t kStripe = 100;
constexpr int64_t kPiece = 250;  // two whole stripes and one of 50 bytes

TEST(StripeCheckTest, OnlyAWholeStripeWithItsCrcPasses) {
  const std::string piece = testkit::RandomBytes(kPiece, 40);
  const auto* bytes = reinterpret_cast<const uint8_t*>(piece.data());
  std::vector<uint32_t> crcs;
  for (int64_t offset = 0; offset < kPiece; offset += kStripe) {
    crcs.push_back(CrcOfBlock(bytes + offset, static_cast<size_t>(std::min(kStripe, kPiece - offset))));
  }
  crcs[1] ^= 1;  // the second stripe is not what it must be
  const BlockCheck check =
      StripeCheck({kStripe, kPiece, [&](int64_t stripe) { return crcs[stripe]; },
                   [](int64_t offset, int64_t count) {
                     throw std::runtime_error(std::to_string(offset) + "+" + std::to_string(count));
                   }});
  struct Case {
    const char* what;
    int64_t offset;
    int64_t count;
    const char* refused;  // what the refusal named, or "" when the step passes
  };
  const Case cases[] = {
      {"a whole stripe", 0, kStripe, ""},
      {"the last, shorter stripe", 200, 50, ""},
      {"a stripe without its CRC-32", 100, kStripe, "100+100"},
      {"part of a stripe", 0, 60, "0+60"},
      {"a step across two stripes", 50, kStripe, "50+100"},
      {"less than the last stripe", 200, 40, "200+40"},
      {"past the piece's end", 250, 10, "250+10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string refused;
    try {
      check(bytes + std::min(c.offset, kPiece - c.count), c.count, c.offset);
    } catch (const std::runtime_error& error) {
      refused = error.what();
    }
    EXPECT_EQ(refused, c.refused);
  }
}

}  // namespace
}  // namespace partiva
