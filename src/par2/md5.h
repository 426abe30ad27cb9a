// MD5, the hash that PAR2 files identify and check everything with. Its
// running state is in the open, so that HashTogether (md5_lanes.h) can move
// many streams through the processor's vector lanes side by side; a stream
// on its own is compressed by nettle.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace partiva {

using Md5Digest = std::array<uint8_t, 16>;
using Md5State = std::array<uint32_t, 4>;

// Runs MD5's compression over count whole 64-byte blocks, one stream's.
void Md5Compress(Md5State& state, const uint8_t* blocks, size_t count);

class Md5 {
 public:
  void Update(const void* data, size_t length);
  // The digest of everything given; the hash starts anew afterwards.
  Md5Digest Finish();

  // Bytes given but not yet compressed: fewer than a block.
  size_t Pending() const { return static_cast<size_t>(length_ % 64); }
  // For a caller that compressed count whole blocks into State() itself;
  // only while nothing is pending.
  Md5State& State() { return state_; }
  void CountBlocks(size_t count) { length_ += 64 * static_cast<uint64_t>(count); }

 private:
  static constexpr Md5State kStart = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};

  Md5State state_ = kStart;
  uint64_t length_ = 0;
  std::array<uint8_t, 64> pending_{};
};

Md5Digest Md5Of(const void* data, size_t length);

}  // namespace partiva
