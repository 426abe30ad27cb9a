// Multiplying regions of GF(2^16) words by constants through byte shuffles
// (SSSE3's pshufb, and AVX2's on twice the width): the words' low and high
// bytes are pulled apart, each nibble looks up its share of the product's
// two bytes in a 16-entry table (PreparedFactor::nibble_tables), and the
// sums stay in registers, pulled apart, while every source adds to them.
// The bytes are the same as gf-complete's; sources and dest may lie at any
// offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "par2/gf16_prepared.h"

namespace partiva::gf16 {

bool Avx2Available();
bool Ssse3Available();

// dest ^= factors[i] * sources[i] for every i, over bytes bytes (an even
// count), on a processor that has the instructions.
void Avx2MultiplyAddMany(const uint8_t* const* sources, const PreparedFactor* factors, size_t count, uint8_t* dest,
                         size_t bytes);
void Ssse3MultiplyAddMany(const uint8_t* const* sources, const PreparedFactor* factors, size_t count, uint8_t* dest,
                          size_t bytes);

// Where one source goes into many dests (the maker's recovery slices), its
// bytes are pulled apart once: each 64 bytes of words become their four
// nibbles, a byte each, in 128 bytes. bytes here is a multiple of
// kSplitStep; split holds SplitLength(bytes) bytes. AVX2 only.
inline constexpr size_t kSplitStep = 128;
inline constexpr size_t SplitLength(size_t bytes) { return 2 * bytes; }
void Avx2SplitNibbles(const uint8_t* source, size_t bytes, uint8_t* split);
// dest ^= factors[i] * the words whose nibbles splits[i] holds.
void Avx2MultiplyAddSplit(const uint8_t* const* splits, const PreparedFactor* factors, size_t count, uint8_t* dest,
                          size_t bytes);

// The same word by word through the tables: for the tails of the regions.
void TableMultiplyAddMany(const uint8_t* const* sources, const PreparedFactor* factors, size_t count, uint8_t* dest,
                          size_t bytes);

}  // namespace partiva::gf16
