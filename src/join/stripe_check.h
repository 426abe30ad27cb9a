// The check that a stream join's pump makes of each step of a piece before
// it is written: the step must be one whole stripe of the piece, read from
// the piece's start through a window of one stripe, with the CRC-32 that
// stripe must have.
#pragma once

#include <cstdint>
#include <functional>

#include "run/block_copy.h"

namespace partiva {

struct StripeRule {
  int64_t stripe_size = 0;
  int64_t piece_size = 0;
  std::function<uint32_t(int64_t stripe)> crc;  // what stripe number stripe must have
  // Raises the run's error for the count bytes at offset: they are not what
  // they must be. Must not return.
  std::function<void(int64_t offset, int64_t count)> refuse;
};

BlockCheck StripeCheck(StripeRule rule);

}  // namespace partiva
