// Arithmetic in GF(2^16) with the polynomial x^16 + x^12 + x^3 + x + 1
// (0x1100B), the field of PAR2's Reed-Solomon code, through gf-complete
// (whose default 16-bit field is this one) and, for regions on processors
// that have them, the affine instructions (gf16_affine.h) or byte shuffles
// (gf16_shuffle.h). Words are little-endian, as they lie in PAR2 slices.
#pragma once

#include <cstddef>
#include <cstdint>

#include "par2/gf16_affine.h"
#include "par2/gf16_prepared.h"

namespace partiva::gf16 {

uint16_t Multiply(uint16_t a, uint16_t b);
// a divided by b; b must not be 0.
uint16_t Divide(uint16_t a, uint16_t b);
uint16_t Power(uint16_t base, uint32_t exponent);

// dest ^= factor * source, word by word, over bytes bytes (an even count).
// source and dest must lie at the same offset from a 16-byte boundary, as
// gf-complete's vector code needs: std::logic_error otherwise.
void MultiplyAdd(const uint8_t* source, uint8_t* dest, uint16_t factor, size_t bytes);

// dest ^= factors[i] * sources[i] for every i, over bytes bytes (an even
// count): through the affine instructions where the processor has them,
// else through AVX2's or SSSE3's byte shuffles, else through gf-complete a
// source at a time, which needs every source at the same offset from a
// 16-byte boundary as dest. Many sources at once read and write dest once,
// not once each.
void MultiplyAddMany(const uint8_t* const* sources, const PreparedFactor* factors, size_t count, uint8_t* dest,
                     size_t bytes);
// The same, always through gf-complete.
void LibraryMultiplyAddMany(const uint8_t* const* sources, const PreparedFactor* factors, size_t count, uint8_t* dest,
                            size_t bytes);

// The constant of input slice index (from 0) in the code: the powers of 2
// whose exponent n is not divisible by 3, 5, 17 or 257 (those have the full
// order 65535), in order of n. There are 32,768 of them.
uint16_t InputSliceConstant(int index);
inline constexpr int kMaxInputSlices = 32768;

}  // namespace partiva::gf16
