/*
 * Checks the CRC-32 table, the byte step, the block path and the hex form against known values and
 * against each other. A checksum in progress is a raw register: it starts at kCrcStart, goes
 * through UpdateCrc or UpdateCrcBlock, and becomes the final value only in FinishCrc.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/crc32.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

uint32_t ByteStep(const std::string& bytes, uint32_t r = kCrcStart) {
  for (unsigned char c : bytes) r = UpdateCrc(c, r);
  return r;
}

TEST(Crc32Test, TableIsTheReflectedPolynomialTable) {
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    // Works out the entry bit by bit, low bit first. For n = 128 seven shifts leave 1, and the
    // eighth step gives 0xEDB88320.
    ASSERT_EQ(CrcTable[n], c) << "entry " << n;
  }
}

TEST(Crc32Test, CheckValueByByteStepAndBlockPath) {
  const std::string digits = "123456789";
  EXPECT_EQ(FinishCrc(ByteStep(digits)), 0xCBF43926u);
  EXPECT_EQ(FinishCrc(UpdateCrcBlock(digits.data(), digits.size(), kCrcStart)), 0xCBF43926u);
  EXPECT_EQ(FinishCrc(kCrcStart), 0u);  // no bytes
}

TEST(Crc32Test, BlockPathEqualsByteStepWhereverTheStreamIsCut) {
  std::mt19937 engine(42);
  const std::string data = testkit::RandomBytes(200000, 9);
  const uint32_t expected = ByteStep(data);
  for (int round = 0; round < 50; ++round) {
    uint32_t r = kCrcStart;
    size_t at = 0;
    while (at < data.size()) {
      // Mix tiny, odd and large blocks so every alignment path of ISA-L runs.
      size_t length = std::min<size_t>(data.size() - at, engine() % (round % 2 ? 70000 : 17) + 1);
      // In every third round pieces below 8 bytes take the byte step, so the register must pass
      // between both ways in mid-stream.
      r = round % 3 == 0 && length < 8 ? ByteStep(data.substr(at, length), r)
                                       : UpdateCrcBlock(data.data() + at, length, r);
      at += length;
    }
    ASSERT_EQ(r, expected) << "round " << round;
  }
  // No bytes leave any register as it was, not just the start value.
  EXPECT_EQ(UpdateCrcBlock(data.data(), 0, 0x12345678u), 0x12345678u);
}

TEST(Crc32Test, HexIsAlwaysEightUpperCaseDigits) {
  EXPECT_EQ(CrcToHex(0), "00000000");
  EXPECT_EQ(CrcToHex(0xFFFFFFFFu), "FFFFFFFF");
  EXPECT_EQ(CrcToHex(0xABCu), "00000ABC");
  EXPECT_EQ(CrcToHex(0x0FFFFFFFu), "0FFFFFFF");
  EXPECT_EQ(CrcToHex(0xCBF43926u), "CBF43926");
}

}  // namespace
}  // namespace partiva
