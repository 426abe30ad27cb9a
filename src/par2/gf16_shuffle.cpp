/*
 * Multiplies regions by constants with table lookups on the four nibbles of each word, and adds
 * the products of many sources into one destination. The vector kernels part the words into low
 * and high bytes, look up 16 or 32 nibbles at once, XOR the results into sums held in registers,
 * and interleave the bytes again when they store. What does not fill a step goes through the same
 * tables one word at a time. Avx2SplitNibbles does the parting beforehand, for
 * Avx2MultiplyAddSplit to use. The AVX2 and SSSE3 functions may run only where Avx2Available or
 * Ssse3Available says so.
 */
#include "par2/gf16_shuffle.h"

#include <immintrin.h>

namespace partiva::gf16 {
namespace {

// The instruction set is switched on per function, so the rest of this code still runs on
// processors without it.
#define PARTIVA_AVX2 __attribute__((target("avx2")))
#define PARTIVA_SSSE3 __attribute__((target("ssse3")))

uint16_t TableProduct(const PreparedFactor& f, uint16_t word) {
  uint16_t product = 0;
  for (int k = 0; k < 4; ++k) {
    const int nibble = word >> (4 * k) & 15;
    // With factor 1 and word 0x1234, the nibbles 4, 3, 2, 1 look up 0x0004, 0x0030, 0x0200 and
    // 0x1000, whose XOR is 0x1234 again.
    product ^= static_cast<uint16_t>(f.nibble_tables[k][nibble] | f.nibble_tables[4 + k][nibble] << 8);
  }
  return product;
}

// The words from byte from on, one at a time.
void TableMultiplyAddFrom(const uint8_t* const* sources, const PreparedFactor* factors, size_t count, uint8_t* dest,
                          size_t from, size_t bytes) {
  // Stops before a lone last byte, and does nothing when from has already reached bytes.
  for (size_t at = from; at + 1 < bytes; at += 2) {
    auto sum = static_cast<uint16_t>(dest[at] | dest[at + 1] << 8);
    for (size_t i = 0; i < count; ++i) {
      sum ^= TableProduct(factors[i], static_cast<uint16_t>(sources[i][at] | sources[i][at + 1] << 8));
    }
    dest[at] = static_cast<uint8_t>(sum);
    dest[at + 1] = static_cast<uint8_t>(sum >> 8);
  }
}

// The words of two vectors, their low bytes in one and their high bytes in
// the other. Packing works within each 128-bit lane, and unpacking undoes
// it lane by lane, so the order inside is of no concern.
struct Split256 {
  __m256i low, high;
};

PARTIVA_AVX2 inline Split256 Load256(const uint8_t* at) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
  const __m256i low_byte = _mm256_set1_epi16(0x00ff);
  // The pack clamps each 16-bit value to 0..255. Masking and shifting have brought them all into
  // that range, so no byte is altered.
  return {_mm256_packus_epi16(_mm256_and_si256(a, low_byte), _mm256_and_si256(b, low_byte)),
          _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8))};
}

PARTIVA_AVX2 inline void Store(const Split256& words, uint8_t* at) {
  // Within each lane the lower halves hold the words of the first vector and the upper halves
  // those of the second, so the two unpacks give back just what Load256 read, in its order.
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_unpacklo_epi8(words.low, words.high));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 32), _mm256_unpackhi_epi8(words.low, words.high));
}

// The nibbles of 32 words, a byte each: the low byte's low and high
// nibbles, then the high byte's.
PARTIVA_AVX2 inline void Nibbles(const Split256& words, __m256i nibbles[4]) {
  const __m256i mask = _mm256_set1_epi8(0x0f);
  nibbles[0] = _mm256_and_si256(words.low, mask);
  // There is no shift for single bytes, so a 16-bit one is used and the mask drops the bits that
  // come over from the neighbouring byte: 0xABCD becomes 0x0ABC and then 0x0A0C, the high nibbles
  // A and C.
  nibbles[1] = _mm256_and_si256(_mm256_srli_epi16(words.low, 4), mask);
  nibbles[2] = _mm256_and_si256(words.high, mask);
  nibbles[3] = _mm256_and_si256(_mm256_srli_epi16(words.high, 4), mask);
}

PARTIVA_AVX2 inline __m256i LoadVector(const uint8_t* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

PARTIVA_AVX2 inline __m256i Table(const PreparedFactor& f, int k) {
  // The shuffle looks up within each 128-bit lane, so both lanes need a copy of the table. The
  // aligned load relies on the alignas(16) of nibble_tables.
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(f.nibble_tables[k])));
}

// sum ^= f * words for two splits at once, so that each table is loaded
// once for 64 words.
PARTIVA_AVX2 inline void AddProducts(Split256* sum, const Split256* words, const PreparedFactor& f) {
  __m256i nibbles[2][4];
  for (int s = 0; s < 2; ++s) Nibbles(words[s], nibbles[s]);
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    // Every nibble adds to both bytes of the product, hence two tables for each. The masked
    // indexes are below 16, so their top bit, which would make the shuffle give 0, is clear.
    const __m256i to_low = Table(f, k);
    const __m256i to_high = Table(f, 4 + k);
    for (int s = 0; s < 2; ++s) {
      sum[s].low = _mm256_xor_si256(sum[s].low, _mm256_shuffle_epi8(to_low, nibbles[s][k]));
      sum[s].high = _mm256_xor_si256(sum[s].high, _mm256_shuffle_epi8(to_high, nibbles[s][k]));
    }
  }
}

struct Split128 {
  __m128i low, high;
};

PARTIVA_SSSE3 inline Split128 Load128(const uint8_t* at) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
  const __m128i low_byte = _mm_set1_epi16(0x00ff);
  // The same parting as Load256 at half the width: 32 bytes, or 16 words, for each split.
  return {_mm_packus_epi16(_mm_and_si128(a, low_byte), _mm_and_si128(b, low_byte)),
          _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8))};
}

PARTIVA_SSSE3 inline void Store(const Split128& words, uint8_t* at) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_unpacklo_epi8(words.low, words.high));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), _mm_unpackhi_epi8(words.low, words.high));
}

PARTIVA_SSSE3 inline void AddProducts(Split128* sum, const Split128* words, const PreparedFactor& f) {
  const __m128i mask = _mm_set1_epi8(0x0f);
  __m128i nibbles[2][4];
  for (int s = 0; s < 2; ++s) {
    // Same nibble order as in Nibbles, since index k must meet the tables k and 4 + k below.
    nibbles[s][0] = _mm_and_si128(words[s].low, mask);
    nibbles[s][1] = _mm_and_si128(_mm_srli_epi16(words[s].low, 4), mask);
    nibbles[s][2] = _mm_and_si128(words[s].high, mask);
    nibbles[s][3] = _mm_and_si128(_mm_srli_epi16(words[s].high, 4), mask);
  }
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    const __m128i to_low = _mm_load_si128(reinterpret_cast<const __m128i*>(f.nibble_tables[k]));
    const __m128i to_high = _mm_load_si128(reinterpret_cast<const __m128i*>(f.nibble_tables[4 + k]));
    for (int s = 0; s < 2; ++s) {
      sum[s].low = _mm_xor_si128(sum[s].low, _mm_shuffle_epi8(to_low, nibbles[s][k]));
      sum[s].high = _mm_xor_si128(sum[s].high, _mm_shuffle_epi8(to_high, nibbles[s][k]));
    }
  }
}

}  // namespace

bool Avx2Available() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}

bool Ssse3Available() {
  static const bool available = __builtin_cpu_supports("ssse3");
  return available;
}

// The whole region word by word, with no vector instructions, so it runs on any processor and
// gives what the vector kernels give.
void TableMultiplyAddMany(const uint8_t* const* sources, const PreparedFactor* factors, size_t count, uint8_t* dest,
                          size_t bytes) {
  TableMultiplyAddFrom(sources, factors, count, dest, 0, bytes);
}

// 128 bytes of dest at a time stay in registers while every source adds
// to them; the rest goes word by word.
PARTIVA_AVX2 void Avx2MultiplyAddMany(const uint8_t* const* sources, const PreparedFactor* factors, size_t count,
                                      uint8_t* dest, size_t bytes) {
  constexpr size_t kStep = 128;
  size_t at = 0;
  // 300 bytes take two steps, up to 256, and leave 44 bytes, or 22 words, to the table loop.
  for (; at + kStep <= bytes; at += kStep) {
    Split256 sum[2] = {Load256(dest + at), Load256(dest + at + 64)};
    for (size_t i = 0; i < count; ++i) {
      const Split256 words[2] = {Load256(sources[i] + at), Load256(sources[i] + at + 64)};
      AddProducts(sum, words, factors[i]);
    }
    Store(sum[0], dest + at);
    Store(sum[1], dest + at + 64);
  }
  TableMultiplyAddFrom(sources, factors, count, dest, at, bytes);
}

PARTIVA_AVX2 void Avx2SplitNibbles(const uint8_t* source, size_t bytes, uint8_t* split) {
  // Works in whole blocks: each pass reads 64 bytes and writes 128, as every nibble takes a byte
  // of its own. bytes must be a multiple of 64, or the last pass runs past the end of both
  // buffers.
  for (size_t at = 0; at < bytes; at += 64, split += 128) {
    __m256i nibbles[4];
    Nibbles(Load256(source + at), nibbles);
    for (int k = 0; k < 4; ++k) _mm256_storeu_si256(reinterpret_cast<__m256i*>(split + 32 * k), nibbles[k]);
  }
}

// As Avx2MultiplyAddMany, with the sources' nibbles ready: what is left
// per source is the lookups and the sums, 128 bytes of dest at a time.
PARTIVA_AVX2 void Avx2MultiplyAddSplit(const uint8_t* const* splits, const PreparedFactor* factors, size_t count,
                                       uint8_t* dest, size_t bytes) {
  // There is no tail loop: each pass loads and stores 128 bytes of dest, so the region must be
  // made of whole steps.
  for (size_t at = 0; at < bytes; at += kSplitStep) {
    Split256 sum[2] = {Load256(dest + at), Load256(dest + at + 64)};
    // A split holds two bytes for each source byte, so the offset here has to be twice at to meet
    // what Avx2SplitNibbles wrote.
    const size_t split_at = SplitLength(at);
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* nibbles = splits[i] + split_at;
      const PreparedFactor& f = factors[i];
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) {
        const __m256i to_low = Table(f, k);
        const __m256i to_high = Table(f, 4 + k);
        for (int s = 0; s < 2; ++s) {
          // Each 64 source bytes became four runs of 32, one per nibble: s = 1 and k = 2 read at
          // 192, the low nibbles of the high bytes of the second 64.
          const __m256i nibble = LoadVector(nibbles + 128 * s + 32 * k);
          sum[s].low = _mm256_xor_si256(sum[s].low, _mm256_shuffle_epi8(to_low, nibble));
          sum[s].high = _mm256_xor_si256(sum[s].high, _mm256_shuffle_epi8(to_high, nibble));
        }
      }
    }
    Store(sum[0], dest + at);
    Store(sum[1], dest + at + 64);
  }
}

PARTIVA_SSSE3 void Ssse3MultiplyAddMany(const uint8_t* const* sources, const PreparedFactor* factors, size_t count,
                                        uint8_t* dest, size_t bytes) {
  constexpr size_t kStep = 64;
  size_t at = 0;
  // Half the AVX2 step, as the registers are half as wide: 100 bytes take one step and leave 36 to
  // the table loop.
  for (; at + kStep <= bytes; at += kStep) {
    Split128 sum[2] = {Load128(dest + at), Load128(dest + at + 32)};
    for (size_t i = 0; i < count; ++i) {
      const Split128 words[2] = {Load128(sources[i] + at), Load128(sources[i] + at + 32)};
      AddProducts(sum, words, factors[i]);
    }
    Store(sum[0], dest + at);
    Store(sum[1], dest + at + 32);
  }
  TableMultiplyAddFrom(sources, factors, count, dest, at, bytes);
}

}  // namespace partiva::gf16
