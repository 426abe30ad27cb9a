#include "par2/md5_x16.h"

#include <immintrin.h>

#include <utility>

// GCC 12 takes the intrinsics' own undefined start values for unset ones.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace partiva {
namespace {

// floor(|sin(step + 1)| * 2^32)
constexpr uint32_t kAdd[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                   5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                   4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                   6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// The message word that a step adds.
constexpr int WordOf(int step) {
  switch (step / 16) {
    case 0: return step;
    case 1: return (5 * step + 1) % 16;
    case 2: return (3 * step + 5) % 16;
    default: return (7 * step) % 16;
  }
}

#define PARTIVA_AVX512 __attribute__((target("avx512f")))

// Turns 16 blocks (one a register) into 16 registers of one word each,
// lane l holding block l's word.
PARTIVA_AVX512 inline void Transpose(__m512i* rows) {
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
  for (int i = 0; i < 4; ++i) {
    t[i] = _mm512_shuffle_i32x4(rows[i], rows[i + 4], 0x88);
    t[i + 4] = _mm512_shuffle_i32x4(rows[i], rows[i + 4], 0xdd);
    t[i + 8] = _mm512_shuffle_i32x4(rows[i + 8], rows[i + 12], 0x88);
    t[i + 12] = _mm512_shuffle_i32x4(rows[i + 8], rows[i + 12], 0xdd);
  }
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
  const __m512i mixed = _mm512_ternarylogic_epi32(b, c, d, kMix[kStep / 16]);
  const __m512i constant = _mm512_set1_epi32(static_cast<int>(kAdd[kStep]));
  const __m512i sum = _mm512_add_epi32(_mm512_add_epi32(a, mixed),
                                       _mm512_add_epi32(words[WordOf(kStep)], constant));
  a = d;
  d = c;
  c = b;
  b = _mm512_add_epi32(b, _mm512_rol_epi32(sum, kShift[kStep]));
}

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
