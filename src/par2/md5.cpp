/*
 * Gathers a stream's bytes into 64-byte blocks, passes whole blocks to nettle's compression, and
 * pads and writes out the end. length_ alone tells how full pending_ is, so Update reads Pending()
 * before it adds the new length.
 */
#include "par2/md5.h"

#include <nettle/md5.h>

#include <algorithm>
#include <cstring>

namespace partiva {

// nettle's compression function, which its header declares for callers
// that keep their own state.
void Md5Compress(Md5State& state, const uint8_t* blocks, size_t count) {
  for (size_t i = 0; i < count; ++i) nettle_md5_compress(state.data(), blocks + 64 * i);
}

void Md5::Update(const void* data, size_t length) {
  if (length == 0) return;
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t pending = Pending();
  length_ += length;
  if (pending > 0) {
    const size_t take = std::min(length, 64 - pending);
    std::memcpy(pending_.data() + pending, bytes, take);
    bytes += take;
    length -= take;
    if (pending + take < 64) return;
    Md5Compress(state_, pending_.data(), 1);
  }
  // Whole blocks are read straight from the caller's memory; only the remainder, under 64 bytes,
  // is copied for the next call.
  Md5Compress(state_, bytes, length / 64);
  std::memcpy(pending_.data(), bytes + length / 64 * 64, length % 64);
}

Md5Digest Md5::Finish() {
  // Taken before the padding goes in, because Update counts those bytes in length_ too.
  const uint64_t bits = length_ * 8;
  uint8_t padding[72] = {0x80};
  // Leaves 8 bytes for the length at a block's end: 55 pending need 1 byte of padding, while 56
  // need 64 and so one more block.
  const size_t pad = (Pending() < 56 ? 56 : 120) - Pending();
  for (int i = 0; i < 8; ++i) padding[pad + i] = static_cast<uint8_t>(bits >> (8 * i));
  Update(padding, pad + 8);
  Md5Digest digest;
  for (int i = 0; i < 16; ++i) digest[i] = static_cast<uint8_t>(state_[i / 4] >> (8 * (i % 4)));
  *this = Md5();
  return digest;
}

Md5Digest Md5Of(const void* data, size_t length) {
  Md5 hash;
  hash.Update(data, length);
  return hash.Finish();
}

}  // namespace partiva
