/*
 * Computes MD5 in plain scalar code, one block at a time. Update fills up a pending block first,
 * then compresses whole blocks in place and keeps the remainder; Finish sends the padding through
 * the same path, so the last block is compressed before the digest is read.
 */
#include "par2/md5_stream.h"

#include <algorithm>
#include <cstring>

#include "par2/md5_rounds.h"

namespace partiva {
namespace {

// shift must lie between 1 and 31, since shifting a 32-bit value by 32 is undefined.
uint32_t RotateLeft(uint32_t value, int shift) { return value << shift | value >> (32 - shift); }

// Built byte by byte, so neither the host's byte order nor the block's alignment matters: 01 02 00
// 00 loads as 0x201.
uint32_t LoadLittleEndian(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

void CompressBlock(Md5State& state, const uint8_t* block) {
  uint32_t words[16];
  for (int i = 0; i < 16; ++i) words[i] = LoadLittleEndian(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int step = 0; step < 64; ++step) {
    uint32_t mixed = 0;
    switch (step / 16) {
      case 0: mixed = (b & c) | (~b & d); break;
      case 1: mixed = (d & b) | (~d & c); break;
      case 2: mixed = b ^ c ^ d; break;
      default: mixed = c ^ (b | ~d); break;
    }
    // Unsigned sums wrap modulo 2^32, which MD5 relies on.
    const uint32_t sum = a + mixed + md5_rounds::kAdd[step] + words[md5_rounds::WordOf(step)];
    // The four words change roles at every step; b must reach c before it takes the rotated sum.
    a = d;
    d = c;
    c = b;
    b += RotateLeft(sum, md5_rounds::kShift[step]);
  }
  // The state from before the block is added back in, so each block's result depends on those
  // before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void Md5Compress(Md5State& state, const uint8_t* blocks, size_t count) {
  for (size_t i = 0; i < count; ++i) CompressBlock(state, blocks + 64 * i);
}

void Md5Stream::Update(const uint8_t* bytes, size_t length) {
  if (length == 0) return;
  size_t pending = Pending();
  length_ += length;
  if (pending > 0) {
    const size_t take = std::min(length, 64 - pending);
    std::memcpy(pending_.data() + pending, bytes, take);
    bytes += take;
    length -= take;
    if (pending + take < 64) return;
    CompressBlock(state_, pending_.data());
  }
  Md5Compress(state_, bytes, length / 64);
  std::memcpy(pending_.data(), bytes + length / 64 * 64, length % 64);
}

Md5Digest Md5Stream::Finish() {
  const uint64_t bits = length_ * 8;
  uint8_t padding[72] = {0x80};
  // With 60 bytes pending, pad is 60, and 60 + 60 + 8 makes two whole blocks; nothing stays
  // pending.
  const size_t pad = (Pending() < 56 ? 56 : 120) - Pending();
  for (int i = 0; i < 8; ++i) padding[pad + i] = static_cast<uint8_t>(bits >> (8 * i));
  Update(padding, pad + 8);
  Md5Digest digest;
  // Low byte first: a state word of 0x67452301 comes out as 01 23 45 67.
  for (int i = 0; i < 16; ++i) digest[i] = static_cast<uint8_t>(state_[i / 4] >> (8 * (i % 4)));
  *this = Md5Stream();
  return digest;
}

}  // namespace partiva
