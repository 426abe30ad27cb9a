// The CRC-32 of a window of fixed length sliding over data one byte at a
// time: each step takes in the byte that enters and removes, through a table
// made for the window's length, the byte that leaves. This is how a slice is
// found at any offset of a file, not only where its file says it lies.
#pragma once

#include <array>
#include <cstdint>

#include "support/crc32.h"

namespace partiva {

class RollingCrc {
 public:
  explicit RollingCrc(int64_t window);

  // Starts over on the window's bytes, window() of them at data.
  void Start(const uint8_t* data);
  // One byte on: leaving is the window's first byte, entering the byte after its last.
  void Slide(uint8_t leaving, uint8_t entering) {
    register_ = CrcTable[(register_ ^ entering) & 0xFFu] ^ (register_ >> 8) ^ leaving_[leaving];
  }
  // The CRC-32 value of the bytes now in the window.
  uint32_t Crc() const { return ~register_; }
  int64_t window() const { return window_; }

 private:
  int64_t window_;
  uint32_t register_ = kCrcStart;
  // Entry b: what byte b contributes to the register once window bytes follow it.
  std::array<uint32_t, 256> leaving_{};
};

}  // namespace partiva
