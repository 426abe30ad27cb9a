#include "par2/md5_x8.h"

#include <immintrin.h>

#include <utility>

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

#define PARTIVA_AVX2 __attribute__((target("avx2")))

// Turns 8 rows of 8 words (one row a register) into 8 registers of one
// word each, register w holding every row's word w.
PARTIVA_AVX2 inline void Transpose(__m256i* rows) {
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
  for (int i = 0; i < 4; ++i) {
    rows[i] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x20);
    rows[i + 4] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x31);
  }
}

// The four mixing functions of b, c and d.
template <int kRound>
PARTIVA_AVX2 inline __m256i Mix(__m256i b, __m256i c, __m256i d) {
  if constexpr (kRound == 0) return _mm256_xor_si256(d, _mm256_and_si256(b, _mm256_xor_si256(c, d)));
  if constexpr (kRound == 1) return _mm256_xor_si256(c, _mm256_and_si256(d, _mm256_xor_si256(b, c)));
  if constexpr (kRound == 2) return _mm256_xor_si256(_mm256_xor_si256(b, c), d);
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
    const __m256i rotated =
        _mm256_or_si256(_mm256_slli_epi32(sum, kShift[kStep]), _mm256_srli_epi32(sum, 32 - kShift[kStep]));
    a[set] = d[set];
    d[set] = c[set];
    c[set] = b[set];
    b[set] = _mm256_add_epi32(b[set], rotated);
  }
}

PARTIVA_AVX2 inline __m256i Load(const void* at) { return _mm256_loadu_si256(static_cast<const __m256i*>(at)); }

PARTIVA_AVX2 inline void Store(void* at, __m256i value) {
  _mm256_storeu_si256(static_cast<__m256i*>(at), value);
}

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
    sa[set] = Load(states + 8 * set);
    sb[set] = Load(states + 16 + 8 * set);
    sc[set] = Load(states + 32 + 8 * set);
    sd[set] = Load(states + 48 + 8 * set);
  }
  for (size_t block = 0; block < blocks; ++block) {
    __m256i words[2][16];
    for (int set = 0; set < 2; ++set) {
      for (int l = 0; l < 8; ++l) {
        words[set][l] = Load(lanes[8 * set + l] + 64 * block);
        words[set][8 + l] = Load(lanes[8 * set + l] + 64 * block + 32);
      }
      Transpose(words[set]);
      Transpose(words[set] + 8);
    }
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
