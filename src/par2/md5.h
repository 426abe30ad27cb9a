// MD5, the hash that PAR2 files identify and check everything with, through
// nettle.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <nettle/md5.h>

namespace partiva {

using Md5Digest = std::array<uint8_t, 16>;

class Md5 {
 public:
  Md5() { md5_init(&context_); }
  void Update(const void* data, size_t length) {
    md5_update(&context_, length, static_cast<const uint8_t*>(data));
  }
  // The digest of everything given; the hash starts anew afterwards.
  Md5Digest Finish() {
    Md5Digest digest;
    md5_digest(&context_, digest.size(), digest.data());
    return digest;
  }

 private:
  md5_ctx context_;
};

Md5Digest Md5Of(const void* data, size_t length);

}  // namespace partiva
