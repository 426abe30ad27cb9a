// GF(2^16), through gf-complete and through the affine instructions, against
// a plain shift-and-add reference.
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
    // For 3 times 3, bit 0 adds 3 and bit 1 adds 6, and 3 ^ 6 = 5: addition has no carries, so the
    // result is not 9.
    if (b >> bit & 1) product ^= shifted;
    shifted <<= 1;
    // After a shift the value has at most 17 bits, so one XOR brings it back under 0x10000.
    if (shifted & 0x10000) shifted ^= 0x1100B;
  }
  return static_cast<uint16_t>(product);
}

TEST(Gf16Test, MultiplyDivideAndPowerMatchTheReference) {
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    const auto a = static_cast<uint16_t>(random());
    const auto b = static_cast<uint16_t>(random());
    ASSERT_EQ(gf16::Multiply(a, b), ReferenceMultiply(a, b)) << a << " * " << b;
    // Zero has no inverse, so it is left out as a divisor.
    if (b != 0) {
      ASSERT_EQ(gf16::Divide(gf16::Multiply(a, b), b), a);
    }
  }
  // 2 generates the field: its order is 65535, not less.
  uint16_t power = 1;
  // After round n `power` is 2^n. Rounds 1 to 65534 must avoid 1, and the next multiplication must
  // reach it; an earlier 1 would mean a shorter cycle that misses some nonzero elements.
  for (uint32_t n = 1; n < 65535; ++n) {
    power = ReferenceMultiply(power, 2);
    ASSERT_NE(power, 1) << n;
  }
  EXPECT_EQ(ReferenceMultiply(power, 2), 1);
  EXPECT_EQ(gf16::Power(2, 65535), 1);
  // The right side builds the fifth power as (3 * 3) * (3 * 3) * 3: 3 * 3 = 5, then 5 * 5 = 17,
  // then 17 * 3 = 51.
  EXPECT_EQ(gf16::Power(3, 5),
            ReferenceMultiply(ReferenceMultiply(ReferenceMultiply(3, 3), ReferenceMultiply(3, 3)), 3));
}

// Regions of many lengths and alignments, each word against the reference.
TEST(Gf16Test, RegionMultiplyAddMatchesTheReference) {
  std::mt19937 random(11);
  for (size_t length : {2u, 14u, 16u, 30u, 64u, 1000u, 4096u, 65538u}) {
    for (size_t offset : {0u, 2u, 6u, 16u}) {
      // Rounding up takes at most 31 bytes and the offset at most 16, so 64 spare bytes hold both.
      std::vector<uint8_t> source(length + 64), dest(length + 64);
      for (auto& byte : source) byte = static_cast<uint8_t>(random());
      for (auto& byte : dest) byte = static_cast<uint8_t>(random());
      // Adding 31 before the division rounds up to a multiple of 32: address 100 becomes 131 / 32
      // * 32 = 128, and 96 stays 96.
      auto* aligned_source = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(source.data()) + 31) / 32 * 32);
      auto* aligned_dest = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(dest.data()) + 31) / 32 * 32);
      uint8_t* s = aligned_source + offset;
      uint8_t* d = aligned_dest + offset;
      // MultiplyAdd changes d in place, so the old words must be copied first.
      const std::vector<uint8_t> before(d, d + length);
      // The lowest bit keeps the factor from being zero, which would leave dest unchanged and test
      // little.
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
  // The two pointers are one byte apart, so they cannot share an offset from a word boundary; such
  // a pair is to be refused with an exception.
  EXPECT_THROW(gf16::MultiplyAdd(odd, odd + 1, 3, 2), std::logic_error);
}

using ManyWay = void (*)(const uint8_t* const*, const gf16::PreparedFactor*, size_t, uint8_t*, size_t);

// Many sources into one region, for lengths around the vector blocks and
// more sources than a row of pieces holds; each source at the dest's offset
// from a 16-byte boundary, as gf-complete needs.
void ExpectManyMatchTheReference(ManyWay way) {
  std::mt19937 random(13);
  for (size_t count : {1u, 3u, 16u, 40u}) {
    for (size_t length : {2u, 62u, 64u, 512u, 1000u, 4098u}) {
      // Even and from 0 to 14, so regions start at a whole number of words from the boundary, but
      // mostly not on it.
      const size_t offset = 2 * (random() % 8);
      std::vector<std::vector<uint8_t>> sources(count, std::vector<uint8_t>(length + 64));
      std::vector<const uint8_t*> pointers;
      std::vector<gf16::PreparedFactor> factors;
      for (auto& source : sources) {
        for (auto& byte : source) byte = static_cast<uint8_t>(random());
        pointers.push_back(reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(source.data()) + 31) / 32 * 32) +
                           offset);
        factors.push_back(gf16::Prepare(static_cast<uint16_t>(random())));
      }
      std::vector<uint8_t> dest_bytes(length + 64);
      for (auto& byte : dest_bytes) byte = static_cast<uint8_t>(random());
      auto* dest = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(dest_bytes.data()) + 31) / 32 * 32) + offset;
      std::vector<uint16_t> expected(length / 2);
      for (size_t w = 0; w < length / 2; ++w) {
        expected[w] = static_cast<uint16_t>(dest[2 * w] | dest[2 * w + 1] << 8);
        for (size_t i = 0; i < count; ++i) {
          const auto word = static_cast<uint16_t>(pointers[i][2 * w] | pointers[i][2 * w + 1] << 8);
          expected[w] ^= ReferenceMultiply(word, factors[i].factor);
        }
      }
      // Read before the call, so that a vector step running over the end can show as a change of
      // this byte.
      const uint8_t after = dest[length];
      way(pointers.data(), factors.data(), count, dest, length);
      for (size_t w = 0; w < length / 2; ++w) {
        ASSERT_EQ(static_cast<uint16_t>(dest[2 * w] | dest[2 * w + 1] << 8), expected[w])
            << count << " sources, length " << length << ", word " << w;
      }
      ASSERT_EQ(dest[length], after) << "written beyond the region: " << count << " sources, length " << length
                                     << ", offset " << offset;
    }
  }
}

TEST(Gf16Test, ManySourcesThroughTheLibraryMatchTheReference) {
  ExpectManyMatchTheReference(gf16::LibraryMultiplyAddMany);
}

TEST(Gf16Test, ManySourcesThroughTheAffineInstructionsMatchTheReference) {
  if (!gf16::AffineAvailable()) GTEST_SKIP() << "this processor has no GFNI with AVX-512";
  // Both ways run on the same data, since the seed is fixed: first the affine code by name, then
  // the call that chooses a way itself.
  ExpectManyMatchTheReference(gf16::AffineMultiplyAddMany);
  ExpectManyMatchTheReference(gf16::MultiplyAddMany);
}

}  // namespace
}  // namespace partiva
