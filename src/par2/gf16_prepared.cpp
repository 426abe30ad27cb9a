#include "par2/gf16_prepared.h"

namespace partiva::gf16 {
namespace {

// x^16 = x^12 + x^3 + x + 1 in the field.
uint16_t TimesX(uint16_t value) { return static_cast<uint16_t>(value << 1) ^ ((value & 0x8000) != 0 ? 0x100B : 0); }

// The matrix taking input bits from in_shift.. to output bits out_shift..
// of the products columns (column k: the factor times x^k). Row i of the
// affine instruction's matrix sits in byte 7 - i.
uint64_t BitMatrix(const uint16_t columns[16], int in_shift, int out_shift) {
  uint64_t matrix = 0;
  for (int i = 0; i < 8; ++i) {
    uint64_t row = 0;
    for (int k = 0; k < 8; ++k) row |= static_cast<uint64_t>((columns[in_shift + k] >> (out_shift + i)) & 1) << k;
    matrix |= row << (8 * (7 - i));
  }
  return matrix;
}

// The product is linear in the word's bits: a nibble's product is the sum
// of the columns of its set bits.
void FillNibbleTables(const uint16_t columns[16], PreparedFactor& prepared) {
  for (int nibble = 0; nibble < 4; ++nibble) {
    for (int value = 0; value < 16; ++value) {
      uint16_t product = 0;
      for (int bit = 0; bit < 4; ++bit) {
        if (value >> bit & 1) product ^= columns[4 * nibble + bit];
      }
      prepared.nibble_tables[nibble][value] = static_cast<uint8_t>(product);
      prepared.nibble_tables[4 + nibble][value] = static_cast<uint8_t>(product >> 8);
    }
  }
}

}  // namespace

PreparedFactor Prepare(uint16_t factor) {
  uint16_t columns[16];
  columns[0] = factor;
  for (int k = 1; k < 16; ++k) columns[k] = TimesX(columns[k - 1]);
  PreparedFactor prepared;
  prepared.factor = factor;
  prepared.low_low = BitMatrix(columns, 0, 0);
  prepared.high_high = BitMatrix(columns, 8, 8);
  prepared.high_low = BitMatrix(columns, 8, 0);
  prepared.low_high = BitMatrix(columns, 0, 8);
  FillNibbleTables(columns, prepared);
  return prepared;
}

}  // namespace partiva::gf16
