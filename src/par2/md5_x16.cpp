/*
 * Runs MD5 over 16 streams in step, each register holding the same state word of every stream. For
 * each block, Transpose turns the 16 streams' bytes into registers by word index, Steps runs the
 * 64 steps on them, and the sums go back into the running state. Md5x16Available must have
 * returned true before Md5x16Compress is called, as the latter checks nothing itself.
 */
#include "par2/md5_x16.h"

#include <immintrin.h>

#include <utility>

#include "par2/md5_steps.h"

// GCC 12 takes the intrinsics' own undefined start values for unset ones.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace partiva {
namespace {

using md5_steps::kAdd;
using md5_steps::kShift;
using md5_steps::WordOf;

// Lets single functions use AVX-512 without building the whole file for it; the helpers carry it
// too, so that they can use the intrinsics and be inlined.
#define PARTIVA_AVX512 __attribute__((target("avx512f")))

// Turns 16 blocks (one a register) into 16 registers of one word each,
// lane l holding block l's word.
PARTIVA_AVX512 inline void Transpose(__m512i* rows) {
  // Interleaves words, then pairs of words, within each 128-bit quarter. Afterwards rows[i + j],
  // for i a multiple of 4 and j below 4, holds word 4q + j of blocks i to i + 3 in its quarter q.
  __m512i t[16];
  for (int i = 0; i < 16; i += 2) {
    t[i] = _mm512_unpacklo_epi32(rows[i], rows[i + 1]);
    t[i + 1] = _mm512_unpackhi_epi32(rows[i], rows[i + 1]);
  }
  for (int i = 0; i < 16; i += 4) {
    rows[i] = _mm512_unpacklo_epi64(t[i], t[i + 2]);
    rows[i + 1] = _mm512_unpackhi_epi64(t[i], t[i + 2]);
    rows[i + 2] = _mm512_unpacklo_epi64(t[i + 1], t[i + 3]);
    rows[i + 3] = _mm512_unpackhi_epi64(t[i + 1], t[i + 3]);
  }
  // Whole quarters move now: 0x88 picks quarters 0 and 2 of both inputs, 0xdd quarters 1 and 3. So
  // t[0] holds words 0 and 8 of blocks 0 to 7, and t[4] words 4 and 12.
  for (int i = 0; i < 4; ++i) {
    t[i] = _mm512_shuffle_i32x4(rows[i], rows[i + 4], 0x88);
    t[i + 4] = _mm512_shuffle_i32x4(rows[i], rows[i + 4], 0xdd);
    t[i + 8] = _mm512_shuffle_i32x4(rows[i + 8], rows[i + 12], 0x88);
    t[i + 12] = _mm512_shuffle_i32x4(rows[i + 8], rows[i + 12], 0xdd);
  }
  // The same choice again separates the two words left in each register: rows[0] gets word 0 of
  // all 16 blocks and rows[8] word 8.
  for (int i = 0; i < 4; ++i) {
    rows[i] = _mm512_shuffle_i32x4(t[i], t[i + 8], 0x88);
    rows[i + 8] = _mm512_shuffle_i32x4(t[i], t[i + 8], 0xdd);
    rows[i + 4] = _mm512_shuffle_i32x4(t[i + 4], t[i + 12], 0x88);
    rows[i + 12] = _mm512_shuffle_i32x4(t[i + 4], t[i + 12], 0xdd);
  }
}

// The four mixing functions as vpternlogd tables of (b, c, d).
constexpr int kMix[4] = {0xCA, 0xE4, 0x96, 0x39};

template <int kStep>
PARTIVA_AVX512 inline void Step(__m512i& a, __m512i& b, __m512i& c, __m512i& d, const __m512i* words) {
  // Bit 4b + 2c + d of the table is the result for those input bits: 0xCA has bits 1, 3, 6 and 7
  // set, which gives c where b is 1 and d where it is 0.
  const __m512i mixed = _mm512_ternarylogic_epi32(b, c, d, kMix[kStep / 16]);
  const __m512i constant = _mm512_set1_epi32(static_cast<int>(kAdd[kStep]));
  const __m512i sum = _mm512_add_epi32(_mm512_add_epi32(a, mixed), _mm512_add_epi32(words[WordOf(kStep)], constant));
  a = d;
  d = c;
  c = b;
  b = _mm512_add_epi32(b, _mm512_rol_epi32(sum, kShift[kStep]));
}

// The comma fold runs the steps in order, unrolled. The step number is a template argument because
// the rotation intrinsic needs a constant count.
template <int... kSteps>
PARTIVA_AVX512 inline void Steps(__m512i& a, __m512i& b, __m512i& c, __m512i& d, const __m512i* words,
                                 std::integer_sequence<int, kSteps...>) {
  (Step<kSteps>(a, b, c, d, words), ...);
}

}  // namespace

bool Md5x16Available() {
  static const bool available = __builtin_cpu_supports("avx512f");
  return available;
}

PARTIVA_AVX512 void Md5x16Compress(uint32_t states[64], const uint8_t* const lanes[16], size_t blocks) {
  __m512i sa = _mm512_loadu_si512(states), sb = _mm512_loadu_si512(states + 16);
  __m512i sc = _mm512_loadu_si512(states + 32), sd = _mm512_loadu_si512(states + 48);
  for (size_t block = 0; block < blocks; ++block) {
    __m512i words[16];
    // Unaligned loads, as the lanes may point anywhere; 64 bytes are read from every lane for each
    // block, idle lanes included.
    for (int l = 0; l < 16; ++l) words[l] = _mm512_loadu_si512(lanes[l] + 64 * block);
    Transpose(words);
    __m512i a = sa, b = sb, c = sc, d = sd;
    Steps(a, b, c, d, words, std::make_integer_sequence<int, 64>());
    sa = _mm512_add_epi32(sa, a);
    sb = _mm512_add_epi32(sb, b);
    sc = _mm512_add_epi32(sc, c);
    sd = _mm512_add_epi32(sd, d);
  }
  _mm512_storeu_si512(states, sa);
  _mm512_storeu_si512(states + 16, sb);
  _mm512_storeu_si512(states + 32, sc);
  _mm512_storeu_si512(states + 48, sd);
}

}  // namespace partiva
