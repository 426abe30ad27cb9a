/*
 * Runs MD5 over 16 streams as two sets of eight, each register holding one state word of eight
 * streams. Every block is loaded in halves, transposed so that a register holds one word index
 * across its set, and taken through the 64 steps with both sets interleaved. The state is read
 * from the caller's array once and written back after the last block. Md5x8Available must have
 * returned true before Md5x8PairCompress is called, as the latter checks nothing itself.
 */
#include "par2/md5_x8.h"

#include <immintrin.h>

#include <utility>

#include "par2/md5_steps.h"

namespace partiva {
namespace {

using md5_steps::kAdd;
using md5_steps::kShift;
using md5_steps::WordOf;

// Limits AVX2 code to the functions that carry it, so the rest of the file still runs on
// processors without it.
#define PARTIVA_AVX2 __attribute__((target("avx2")))

// Turns 8 rows of 8 words (one row a register) into 8 registers of one
// word each, register w holding every row's word w.
PARTIVA_AVX2 inline void Transpose(__m256i* rows) {
  // Unpacking works within each 128-bit half, so after both rounds u[0] holds word 0 of rows 0 to
  // 3 in its low half and word 4 in its high half.
  __m256i t[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = _mm256_unpacklo_epi32(rows[i], rows[i + 1]);
    t[i + 1] = _mm256_unpackhi_epi32(rows[i], rows[i + 1]);
  }
  __m256i u[8];
  for (int i = 0; i < 8; i += 4) {
    u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
    u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
    u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
    u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
  }
  // Joins rows 0 to 3 with rows 4 to 7: 0x20 takes both low halves, giving word i, and 0x31 both
  // high halves, giving word i + 4.
  for (int i = 0; i < 4; ++i) {
    rows[i] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x20);
    rows[i + 4] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x31);
  }
}

// The four mixing functions of b, c and d.
template <int kRound>
PARTIVA_AVX2 inline __m256i Mix(__m256i b, __m256i c, __m256i d) {
  // Chooses c where b is 1 and d where it is 0 without needing a NOT: with b set, d ^ (c ^ d)
  // leaves c. The next round chooses between b and c by d in the same way.
  if constexpr (kRound == 0) return _mm256_xor_si256(d, _mm256_and_si256(b, _mm256_xor_si256(c, d)));
  if constexpr (kRound == 1) return _mm256_xor_si256(c, _mm256_and_si256(d, _mm256_xor_si256(b, c)));
  if constexpr (kRound == 2) return _mm256_xor_si256(_mm256_xor_si256(b, c), d);
  // AVX2 has no NOT, so d is flipped by XOR with all ones.
  return _mm256_xor_si256(c, _mm256_or_si256(b, _mm256_xor_si256(d, _mm256_set1_epi32(-1))));
}

// One step of two independent sets of eight streams: each set's step waits
// on its last, so two side by side keep the vector unit busy.
template <int kStep>
PARTIVA_AVX2 inline void Step(__m256i* a, __m256i* b, __m256i* c, __m256i* d, const __m256i (*words)[16]) {
  const __m256i constant = _mm256_set1_epi32(static_cast<int>(kAdd[kStep]));
  for (int set = 0; set < 2; ++set) {
    const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(a[set], Mix<kStep / 16>(b[set], c[set], d[set])),
                                         _mm256_add_epi32(words[set][WordOf(kStep)], constant));
    // AVX2 has no 32-bit rotate, so two shifts are joined; a count of 7 pairs a left shift of 7
    // with a right shift of 25.
    const __m256i rotated =
        _mm256_or_si256(_mm256_slli_epi32(sum, kShift[kStep]), _mm256_srli_epi32(sum, 32 - kShift[kStep]));
    // The order matters: each word is copied on before it is overwritten, and b changes last.
    a[set] = d[set];
    d[set] = c[set];
    c[set] = b[set];
    b[set] = _mm256_add_epi32(b[set], rotated);
  }
}

PARTIVA_AVX2 inline __m256i Load(const void* at) { return _mm256_loadu_si256(static_cast<const __m256i*>(at)); }

PARTIVA_AVX2 inline void Store(void* at, __m256i value) { _mm256_storeu_si256(static_cast<__m256i*>(at), value); }

// Unrolls the steps in order at compile time, which lets kStep pick the round and the word index
// as constants.
template <int... kSteps>
PARTIVA_AVX2 inline void Steps(__m256i* a, __m256i* b, __m256i* c, __m256i* d, const __m256i (*words)[16],
                               std::integer_sequence<int, kSteps...>) {
  (Step<kSteps>(a, b, c, d, words), ...);
}

}  // namespace

bool Md5x8Available() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}

PARTIVA_AVX2 void Md5x8PairCompress(uint32_t states[64], const uint8_t* const lanes[16], size_t blocks) {
  __m256i sa[2], sb[2], sc[2], sd[2];
  for (int set = 0; set < 2; ++set) {
    // Set 0 takes streams 0 to 7 and set 1 streams 8 to 15: stream 11's b word is states[27],
    // which lands in lane 3 of sb[1].
    sa[set] = Load(states + 8 * set);
    sb[set] = Load(states + 16 + 8 * set);
    sc[set] = Load(states + 32 + 8 * set);
    sd[set] = Load(states + 48 + 8 * set);
  }
  for (size_t block = 0; block < blocks; ++block) {
    __m256i words[2][16];
    for (int set = 0; set < 2; ++set) {
      for (int l = 0; l < 8; ++l) {
        // A block is two registers long, so words 0 to 7 and 8 to 15 form two separate 8 by 8
        // squares, transposed apart.
        words[set][l] = Load(lanes[8 * set + l] + 64 * block);
        words[set][8 + l] = Load(lanes[8 * set + l] + 64 * block + 32);
      }
      Transpose(words[set]);
      Transpose(words[set] + 8);
    }
    // Working copies, because the state from before the block is still needed for the additions
    // after its 64 steps.
    __m256i a[2] = {sa[0], sa[1]}, b[2] = {sb[0], sb[1]}, c[2] = {sc[0], sc[1]}, d[2] = {sd[0], sd[1]};
    Steps(a, b, c, d, words, std::make_integer_sequence<int, 64>());
    for (int set = 0; set < 2; ++set) {
      sa[set] = _mm256_add_epi32(sa[set], a[set]);
      sb[set] = _mm256_add_epi32(sb[set], b[set]);
      sc[set] = _mm256_add_epi32(sc[set], c[set]);
      sd[set] = _mm256_add_epi32(sd[set], d[set]);
    }
  }
  for (int set = 0; set < 2; ++set) {
    Store(states + 8 * set, sa[set]);
    Store(states + 16 + 8 * set, sb[set]);
    Store(states + 32 + 8 * set, sc[set]);
    Store(states + 48 + 8 * set, sd[set]);
  }
}

}  // namespace partiva
