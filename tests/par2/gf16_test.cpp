// GF(2^16) through gf-complete against a plain shift-and-add reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "par2/gf16.h"

namespace partiva {
namespace {

// a * b, bit by bit, reduced by x^16 + x^12 + x^3 + x + 1.
uint16_t ReferenceMultiply(uint16_t a, uint16_t b) {
  uint32_t product = 0;
  uint32_t shifted = a;
  for (int bit = 0; bit < 16; ++bit) {
    if (b >> bit & 1) product ^= shifted;
    shifted <<= 1;
    if (shifted & 0x10000) shifted ^= 0x1100B;
  }
  return static_cast<uint16_t>(product);
}

TEST(Gf16, MultiplyDivideAndPowerMatchTheReference) {
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    const auto a = static_cast<uint16_t>(random());
    const auto b = static_cast<uint16_t>(random());
    ASSERT_EQ(gf16::Multiply(a, b), ReferenceMultiply(a, b)) << a << " * " << b;
    if (b != 0) {
      ASSERT_EQ(gf16::Divide(gf16::Multiply(a, b), b), a);
    }
  }
  // 2 generates the field: its order is 65535, not less.
  uint16_t power = 1;
  for (uint32_t n = 1; n < 65535; ++n) {
    power = ReferenceMultiply(power, 2);
    ASSERT_NE(power, 1) << n;
  }
  EXPECT_EQ(ReferenceMultiply(power, 2), 1);
  EXPECT_EQ(gf16::Power(2, 65535), 1);
  EXPECT_EQ(gf16::Power(3, 5), ReferenceMultiply(ReferenceMultiply(ReferenceMultiply(3, 3), ReferenceMultiply(3, 3)), 3));
}

// Regions of many lengths and alignments, each word against the reference.
TEST(Gf16, RegionMultiplyAddMatchesTheReference) {
  std::mt19937 random(11);
  for (size_t length : {2u, 14u, 16u, 30u, 64u, 1000u, 4096u, 65538u}) {
    for (size_t offset : {0u, 2u, 6u, 16u}) {
      std::vector<uint8_t> source(length + 64), dest(length + 64);
      for (auto& byte : source) byte = static_cast<uint8_t>(random());
      for (auto& byte : dest) byte = static_cast<uint8_t>(random());
      auto* aligned_source = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(source.data()) + 31) / 32 * 32);
      auto* aligned_dest = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(dest.data()) + 31) / 32 * 32);
      uint8_t* s = aligned_source + offset;
      uint8_t* d = aligned_dest + offset;
      const std::vector<uint8_t> before(d, d + length);
      const auto factor = static_cast<uint16_t>(random() | 1);
      gf16::MultiplyAdd(s, d, factor, length);
      for (size_t w = 0; w < length / 2; ++w) {
        const auto word = static_cast<uint16_t>(s[2 * w] | s[2 * w + 1] << 8);
        const auto old = static_cast<uint16_t>(before[2 * w] | before[2 * w + 1] << 8);
        const auto expected = static_cast<uint16_t>(old ^ ReferenceMultiply(word, factor));
        ASSERT_EQ(static_cast<uint16_t>(d[2 * w] | d[2 * w + 1] << 8), expected)
            << "length " << length << " offset " << offset << " word " << w;
      }
    }
  }
  uint8_t odd[4] = {};
  EXPECT_THROW(gf16::MultiplyAdd(odd, odd + 1, 3, 2), std::logic_error);
}

}  // namespace
}  // namespace partiva
