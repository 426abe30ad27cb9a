/*
 * Works out single products, quotients and powers in the field and adds whole regions of products
 * into a destination. Single words go to one shared gf-complete field, set up at its first use.
 * Regions from many sources go to the first kernel the processor has, in the order affine, AVX2,
 * SSSE3, and otherwise to gf-complete, one source at a time through MultiplyAdd. The input slice
 * constants come from a table built once with Multiply.
 */
#include "par2/gf16.h"

#include "par2/gf16_shuffle.h"

// gf-complete's header declares C functions without saying so.
extern "C" {
#include <gf_complete.h>
}

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace partiva::gf16 {
namespace {

// One field for the program's life; gf-complete's calls only read it, so
// threads share it.
gf_t& Field() {
  static gf_t* field = [] {
    auto* made = new gf_t;
    if (!gf_init_easy(made, 16)) throw std::runtime_error("gf-complete cannot set up GF(2^16)");
    return made;
  }();
  return *field;
}

std::vector<uint16_t> MakeConstants() {
  std::vector<uint16_t> constants;
  constants.reserve(kMaxInputSlices);
  uint16_t power = 1;  // 2^n
  for (uint32_t n = 1; constants.size() < kMaxInputSlices; ++n) {
    // power moves on for skipped exponents too, so that it is 2^n at each test: n = 1, 2, 4, 7, 8
    // give 2, 4, 16, 128, 256, while 3, 5 and 6 are passed over.
    power = Multiply(power, 2);
    if (n % 3 != 0 && n % 5 != 0 && n % 17 != 0 && n % 257 != 0) constants.push_back(power);
  }
  return constants;
}

}  // namespace

uint16_t Multiply(uint16_t a, uint16_t b) {
  gf_t& field = Field();
  return static_cast<uint16_t>(field.multiply.w32(&field, a, b));
}

uint16_t Divide(uint16_t a, uint16_t b) {
  if (b == 0) throw std::logic_error("GF(2^16) division by 0");
  gf_t& field = Field();
  return static_cast<uint16_t>(field.divide.w32(&field, a, b));
}

// Square and multiply: base is squared once per bit of exponent. Exponent 5 (binary 101)
// multiplies base and base^4 into the result; exponent 0 gives 1, for base 0 as well.
uint16_t Power(uint16_t base, uint32_t exponent) {
  uint16_t result = 1;
  while (exponent != 0) {
    if (exponent & 1) result = Multiply(result, base);
    base = Multiply(base, base);
    exponent >>= 1;
  }
  return result;
}

void MultiplyAdd(const uint8_t* source, uint8_t* dest, uint16_t factor, size_t bytes) {
  // A zero factor adds nothing, so dest stays as it is and the length and alignment are not looked
  // at.
  if (bytes == 0 || factor == 0) return;
  if (bytes % 2 != 0 || reinterpret_cast<uintptr_t>(source) % 16 != reinterpret_cast<uintptr_t>(dest) % 16) {
    throw std::logic_error("GF(2^16) region: odd length or unlike alignment");
  }
  // gf-complete writes the word after a region that lies inside one
  // 16-byte block short of its end; so short a region goes word by word.
  if (bytes < 32) {
    for (size_t at = 0; at < bytes; at += 2) {
      const auto product = Multiply(static_cast<uint16_t>(source[at] | source[at + 1] << 8), factor);
      dest[at] ^= static_cast<uint8_t>(product);
      dest[at + 1] ^= static_cast<uint8_t>(product >> 8);
    }
    return;
  }
  gf_t& field = Field();
  // gf-complete takes an int: long regions go in parts.
  constexpr size_t kPart = size_t{1} << 30;
  for (size_t done = 0; done < bytes; done += kPart) {
    const size_t part = bytes - done < kPart ? bytes - done : kPart;
    // The last argument, 1, makes gf-complete XOR the products into dest instead of overwriting
    // it.
    field.multiply_region.w32(&field, const_cast<uint8_t*>(source + done), dest + done, factor, static_cast<int>(part),
                              1);
  }
}

void MultiplyAddMany(const uint8_t* const* sources, const PreparedFactor* factors, size_t count, uint8_t* dest,
                     size_t bytes) {
  if (bytes % 2 != 0) throw std::logic_error("GF(2^16) region: odd length");
  if (AffineAvailable()) return AffineMultiplyAddMany(sources, factors, count, dest, bytes);
  if (Avx2Available()) return Avx2MultiplyAddMany(sources, factors, count, dest, bytes);
  if (Ssse3Available()) return Ssse3MultiplyAddMany(sources, factors, count, dest, bytes);
  LibraryMultiplyAddMany(sources, factors, count, dest, bytes);
}

// Each source passes MultiplyAdd's checks on its own turn: when one is refused, the products of
// those before it are already in dest.
void LibraryMultiplyAddMany(const uint8_t* const* sources, const PreparedFactor* factors, size_t count, uint8_t* dest,
                            size_t bytes) {
  for (size_t i = 0; i < count; ++i) MultiplyAdd(sources[i], dest, factors[i].factor, bytes);
}

uint16_t InputSliceConstant(int index) {
  static const std::vector<uint16_t> constants = MakeConstants();
  if (index < 0 || index >= kMaxInputSlices) throw std::logic_error("no PAR2 input slice constant for this index");
  return constants[static_cast<size_t>(index)];
}

}  // namespace partiva::gf16
