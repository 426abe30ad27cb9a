// Joining the CRC-32 values of consecutive stretches of data without reading
// the data again.
#pragma once

#include <cstdint>

namespace partiva {

// The CRC-32 value of stretch A followed by stretch B, from the finished CRC
// values of A and B and the length of B. The CRC-32 of no bytes is 0, so 0
// is the start of a running combination.
uint32_t CombineCrc(uint32_t crc_a, uint32_t crc_b, int64_t length_b);

// CombineCrc for many stretches B of one length: the step for that length is
// worked out once, so each combination costs a few dozen operations (a
// recovery header's table holds a CRC for every stripe of every piece).
class CrcCombiner {
 public:
  explicit CrcCombiner(int64_t length_b);
  uint32_t Combine(uint32_t crc_a, uint32_t crc_b) const;

 private:
  int64_t length_b_;
  unsigned long step_ = 0;
};

}  // namespace partiva
