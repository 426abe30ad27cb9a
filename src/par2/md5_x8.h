// MD5's compression for 8 streams at once, one in each 32-bit lane of an
// AVX2 register: the lanes for processors without AVX-512.
#pragma once

#include <cstddef>
#include <cstdint>

namespace partiva {

bool Md5x8Available();

// states holds the 8 streams' a words, then their b, c and d words. Lane l
// compresses blocks whole 64-byte blocks from lanes[l].
void Md5x8Compress(uint32_t states[32], const uint8_t* const lanes[8], size_t blocks);

}  // namespace partiva
