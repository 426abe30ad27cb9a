#include "par2/rolling_crc.h"

#include <stdexcept>

#include "support/crc_combine.h"

namespace partiva {

// Removing byte b from the front of the window cancels what b contributes to
// the register after window more bytes: the CRC of b alone moved on by that
// many bytes (the start value and the final complement cancel out of it).
RollingCrc::RollingCrc(int64_t window) : window_(window) {
  if (window <= 0) throw std::invalid_argument("a rolling CRC-32 needs a window of at least one byte");
  const CrcCombiner move_on(window);
  for (unsigned b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    leaving_[b] = move_on.Combine(CrcOfBlock(&byte, 1), 0);
  }
}

void RollingCrc::Start(const uint8_t* data) {
  register_ = UpdateCrcBlock(data, static_cast<size_t>(window_), kCrcStart);
}

}  // namespace partiva
