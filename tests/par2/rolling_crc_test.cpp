// The rolling CRC-32 against the CRC of every window computed on its own,
// for windows from one byte to longer than a table's worth.
#include <gtest/gtest.h>

#include <string>

#include "par2/rolling_crc.h"
#include "support/crc32.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

TEST(RollingCrcTest, EqualsTheCrcOfEveryWindowComputedDirectly) {
  const std::string text = testkit::RandomBytes(3000, 7);
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  for (int64_t window : {1, 3, 4, 64, 255, 256, 1000, 2999}) {
    RollingCrc rolling(window);
    rolling.Start(data);
    for (int64_t at = 0;; ++at) {
      ASSERT_EQ(rolling.Crc(), CrcOfBlock(data + at, static_cast<size_t>(window))) << window << " at " << at;
      if (at + window == static_cast<int64_t>(text.size())) break;
      rolling.Slide(data[at], data[at + window]);
    }
  }
}

TEST(RollingCrcTest, StartsOverOnNewBytes) {
  const std::string text = testkit::RandomBytes(100, 8);
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  RollingCrc rolling(10);
  rolling.Start(data);
  rolling.Slide(data[0], data[10]);
  rolling.Start(data + 50);
  EXPECT_EQ(rolling.Crc(), CrcOfBlock(data + 50, 10));
  EXPECT_THROW(RollingCrc(0), std::invalid_argument);
}

}  // namespace
}  // namespace partiva
