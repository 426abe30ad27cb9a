// A GF(2^16) factor made ready for every way of multiplying regions by it:
// itself (for gf-complete and single words), its bit matrices for the
// affine instructions, and its nibble tables for byte shuffles.
#pragma once

#include <cstdint>

namespace partiva::gf16 {

// A word's product by the factor is the sum of four products, one by each
// of its nibbles (bits 0-3, 4-7, 8-11, 12-15); each of those has 16 values,
// a table that a byte shuffle looks up. nibble_tables[k] gives the low byte
// of the product by nibble k, nibble_tables[4 + k] its high byte.
struct PreparedFactor {
  uint16_t factor = 0;
  // Low to low, high to high, high to low, low to high, as the affine
  // instruction reads them.
  uint64_t low_low = 0, high_high = 0, high_low = 0, low_high = 0;
  alignas(16) uint8_t nibble_tables[8][16] = {};
};

PreparedFactor Prepare(uint16_t factor);

}  // namespace partiva::gf16
