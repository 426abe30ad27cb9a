/*
 * Wraps zlib's CRC combination, either as a single call or with the operator for one length
 * prepared in the constructor and reused by Combine.
 */
#include "support/crc_combine.h"

#include <zlib.h>

namespace partiva {

static_assert(sizeof(z_off_t) >= 8, "piece and file lengths need a 64-bit z_off_t");

uint32_t CombineCrc(uint32_t crc_a, uint32_t crc_b, int64_t length_b) {
  if (length_b <= 0) return crc_a;
  return static_cast<uint32_t>(crc32_combine(crc_a, crc_b, static_cast<z_off_t>(length_b)));
}

CrcCombiner::CrcCombiner(int64_t length_b) : length_b_(length_b) {
  if (length_b > 0) step_ = crc32_combine_gen(static_cast<z_off_t>(length_b));
}

uint32_t CrcCombiner::Combine(uint32_t crc_a, uint32_t crc_b) const {
  // For an empty B step_ was never computed, so crc_a is returned before it is used.
  if (length_b_ <= 0) return crc_a;
  return static_cast<uint32_t>(crc32_combine_op(crc_a, crc_b, step_));
}

}  // namespace partiva
