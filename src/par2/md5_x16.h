// MD5's compression for 16 streams at once, one in each 32-bit lane of an
// AVX-512 register. On a processor without AVX-512 the streams go through
// AVX2 (md5_x8.h) or one by one (HashTogether chooses).
#pragma once

#include <cstddef>
#include <cstdint>

namespace partiva {

bool Md5x16Available();

// states holds the 16 streams' a words, then their b, c and d words. Lane l
// compresses blocks whole 64-byte blocks from lanes[l].
void Md5x16Compress(uint32_t states[64], const uint8_t* const lanes[16], size_t blocks);

}  // namespace partiva
