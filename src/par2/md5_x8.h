// MD5's compression for 16 streams at once through AVX2, for processors
// without AVX-512: two sets of eight, one stream in each 32-bit lane of a
// register, worked side by side so that neither set's chain of dependent
// steps leaves the vector unit idle.
#pragma once

#include <cstddef>
#include <cstdint>

namespace partiva {

bool Md5x8Available();

// As Md5x16Compress: states holds the 16 streams' a words, then their b, c
// and d words. Lane l compresses blocks whole 64-byte blocks from lanes[l].
void Md5x8PairCompress(uint32_t states[64], const uint8_t* const lanes[16], size_t blocks);

}  // namespace partiva
