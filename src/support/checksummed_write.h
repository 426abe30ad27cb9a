// Writing a block and checksumming it in one pass over memory.
#pragma once

#include <cstdint>

#include "support/raw_file.h"

namespace partiva {

// Writes count bytes of data to file in cache-sized slices and moves
// crc_register on over every slice written in full, so each slice is still
// in the processor's cache when the checksum reads it. Gives the number of
// bytes written: fewer than count is a short write. File errors propagate.
int64_t WriteAndChecksum(RawFile& file, const uint8_t* data, int64_t count, uint32_t& crc_register);

}  // namespace partiva
