// Multiplying regions of GF(2^16) words by constants with the processor's
// GF(2^8) affine instructions (GFNI, on AVX-512 registers). A product by a
// constant is a linear map of the word's 16 bits: four 8x8 bit matrices,
// low and high byte in, low and high byte out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace partiva::gf16 {

// A factor made ready for either way of multiplying regions: itself, for
// gf-complete, and its bit matrices as the affine instruction reads them
// (low to low, high to high, high to low, low to high).
struct PreparedFactor {
  uint16_t factor = 0;
  uint64_t low_low = 0, high_high = 0, high_low = 0, low_high = 0;
};

PreparedFactor Prepare(uint16_t factor);

bool AffineAvailable();

// dest ^= factor[i] * sources[i], over bytes bytes (an even count).
void AffineMultiplyAddMany(const uint8_t* const* sources, const PreparedFactor* factors, size_t count,
                           uint8_t* dest, size_t bytes);

}  // namespace partiva::gf16
