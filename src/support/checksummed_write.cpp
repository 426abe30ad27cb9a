/*
 * Alternates file writes and CRC updates slice by slice: a 600 KiB block goes out as 256, 256 and
 * 88 KiB.
 */
#include "support/checksummed_write.h"

#include <algorithm>

#include "support/crc32.h"

namespace partiva {
namespace {

constexpr int64_t kWriteSlice = 256 * 1024;

}  // namespace

int64_t WriteAndChecksum(RawFile& file, const uint8_t* data, int64_t count, uint32_t& crc_register) {
  int64_t written = 0;
  while (written < count) {
    int64_t slice = std::min(kWriteSlice, count - written);
    int64_t accepted = file.Write(data + written, slice);
    // A slice cut short counts in the result but not in crc_register.
    if (accepted != slice) return written + accepted;
    crc_register = UpdateCrcBlock(data + written, static_cast<size_t>(slice), crc_register);
    written += slice;
  }
  return written;
}

}  // namespace partiva
