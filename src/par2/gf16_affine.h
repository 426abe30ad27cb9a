// Multiplying regions of GF(2^16) words by constants with the processor's
// GF(2^8) affine instructions (GFNI, on AVX-512 registers). A product by a
// constant is a linear map of the word's 16 bits: four 8x8 bit matrices,
// low and high byte in, low and high byte out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "par2/gf16_prepared.h"

namespace partiva::gf16 {

bool AffineAvailable();

// dest ^= factor[i] * sources[i], over bytes bytes (an even count).
void AffineMultiplyAddMany(const uint8_t* const* sources, const PreparedFactor* factors, size_t count, uint8_t* dest,
                           size_t bytes);

}  // namespace partiva::gf16
