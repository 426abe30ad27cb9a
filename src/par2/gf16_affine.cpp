/*
 * Adds the products of many sources to one destination, 32 words per register. Each word's product
 * is put together from four bit-matrix products: two on the bytes where they lie, two on the bytes
 * swapped within their word. Whole blocks of 512 bytes go first, then masked registers finish the
 * rest, so neither length nor alignment has to fit a register. AffineAvailable must have returned
 * true before AffineMultiplyAddMany is called, since a processor without these instructions faults
 * on them.
 */
#include "par2/gf16_affine.h"

#include <immintrin.h>

namespace partiva::gf16 {
namespace {

// Lets single functions use these instructions while the rest of the program is built for plainer
// processors. The helpers carry it too, so that they can be inlined into the kernel.
#define PARTIVA_GFNI __attribute__((target("avx512f,avx512bw,gfni")))

struct Constants {
  __m512i swap_bytes;
  __mmask64 low = 0x5555555555555555ull;  // the low byte of every word
  __mmask64 high = ~0x5555555555555555ull;
};

PARTIVA_GFNI inline Constants MakeConstants() {
  Constants constants;
  // The arguments run from byte 63 down to byte 0, so byte 0 takes byte 1 and byte 1 takes byte 0.
  // The shuffle works within each 16-byte lane and uses an index's low four bits: 17 and 16 mean 1
  // and 0 of the second lane.
  constants.swap_bytes =
      _mm512_set_epi8(62, 63, 60, 61, 58, 59, 56, 57, 54, 55, 52, 53, 50, 51, 48, 49, 46, 47, 44, 45, 42, 43, 40, 41,
                      38, 39, 36, 37, 34, 35, 32, 33, 30, 31, 28, 29, 26, 27, 24, 25, 22, 23, 20, 21, 18, 19, 16, 17,
                      14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
  return constants;
}

// words times the factor whose matrices are given, as 32 words.
PARTIVA_GFNI inline __m512i Product(__m512i words, const Constants& k, __m512i low_low, __m512i high_high,
                                    __m512i high_low, __m512i low_high) {
  const __m512i swapped = _mm512_shuffle_epi8(words, k.swap_bytes);
  // The zeroing mask leaves the high bytes 0, and the next line fills just those. In crossed, the
  // swap has put each word's high byte at the low place, where high_low turns it into its share of
  // the product's low byte; low_high does the reverse.
  __m512i same = _mm512_maskz_gf2p8affine_epi64_epi8(k.low, words, low_low, 0);
  same = _mm512_mask_gf2p8affine_epi64_epi8(same, k.high, words, high_high, 0);
  __m512i crossed = _mm512_maskz_gf2p8affine_epi64_epi8(k.low, swapped, high_low, 0);
  crossed = _mm512_mask_gf2p8affine_epi64_epi8(crossed, k.high, swapped, low_high, 0);
  return _mm512_xor_si512(same, crossed);
}

}  // namespace

bool AffineAvailable() {
  // All three are needed, as a processor can have GFNI without AVX-512. The answer is worked out
  // once and kept.
  static const bool available =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("gfni");
  return available;
}

// Eight registers of dest (512 bytes) stay in registers while every source
// adds to them; the tail goes a masked register at a time.
PARTIVA_GFNI void AffineMultiplyAddMany(const uint8_t* const* sources, const PreparedFactor* factors, size_t count,
                                        uint8_t* dest, size_t bytes) {
  constexpr size_t kRegisters = 8;
  const Constants k = MakeConstants();
  size_t at = 0;
  for (; at + 64 * kRegisters <= bytes; at += 64 * kRegisters) {
    // Unrolled, so that the sums stay in registers.
    __m512i sum[kRegisters];
#pragma GCC unroll 8
    for (size_t r = 0; r < kRegisters; ++r) sum[r] = _mm512_loadu_si512(dest + at + 64 * r);
    for (size_t i = 0; i < count; ++i) {
      const PreparedFactor& f = factors[i];
      const __m512i low_low = _mm512_set1_epi64(static_cast<long long>(f.low_low));
      const __m512i high_high = _mm512_set1_epi64(static_cast<long long>(f.high_high));
      const __m512i high_low = _mm512_set1_epi64(static_cast<long long>(f.high_low));
      const __m512i low_high = _mm512_set1_epi64(static_cast<long long>(f.low_high));
      const uint8_t* source = sources[i] + at;
#pragma GCC unroll 8
      for (size_t r = 0; r < kRegisters; ++r) {
        const __m512i words = _mm512_loadu_si512(source + 64 * r);
        sum[r] = _mm512_xor_si512(sum[r], Product(words, k, low_low, high_high, high_low, low_high));
      }
    }
#pragma GCC unroll 8
    for (size_t r = 0; r < kRegisters; ++r) _mm512_storeu_si512(dest + at + 64 * r, sum[r]);
  }
  for (; at < bytes; at += 64) {
    const size_t left = bytes - at;
    // A full register is a case of its own because shifting a 64-bit value by 64 is undefined. Of
    // 1,100 bytes, 1,024 go in blocks, 64 under a full mask and the last 12 under 0xFFF. Bytes
    // outside the mask are neither read nor written, so nothing past the region's end is touched.
    const __mmask64 part = left >= 64 ? ~__mmask64{0} : (__mmask64{1} << left) - 1;
    __m512i sum = _mm512_maskz_loadu_epi8(part, dest + at);
    for (size_t i = 0; i < count; ++i) {
      const PreparedFactor& f = factors[i];
      const __m512i words = _mm512_maskz_loadu_epi8(part, sources[i] + at);
      sum = _mm512_xor_si512(sum, Product(words, k, _mm512_set1_epi64(static_cast<long long>(f.low_low)),
                                          _mm512_set1_epi64(static_cast<long long>(f.high_high)),
                                          _mm512_set1_epi64(static_cast<long long>(f.high_low)),
                                          _mm512_set1_epi64(static_cast<long long>(f.low_high))));
    }
    _mm512_mask_storeu_epi8(dest + at, part, sum);
  }
}

}  // namespace partiva::gf16
