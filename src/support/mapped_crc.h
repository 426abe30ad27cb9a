// The CRC-32 of a stretch of a file read through a memory mapping: the bytes
// are checksummed where they lie in the page cache instead of being copied
// out into a buffer first. For a read-back running beside a copy this is
// the difference between a second pass over the memory bus and a third.
//
// A mapped file that another program cuts short raises SIGBUS on the first
// page past its new end (so does a read error of the device). While this
// function runs, that signal is caught on its thread and ends the call with
// false; the caller then reads the stretch the ordinary way and meets the
// short file or the error there. SIGBUS on any other thread, or outside
// this call, does what it did before.
#pragma once

#include <cstdint>

namespace partiva {

// Moves crc_register on over length bytes of the open file fd from offset
// on, and gives true; false, with crc_register as it was, when they could not
// be mapped or read so.
bool CrcOfMappedStretch(int fd, int64_t offset, int64_t length, uint32_t& crc_register);

}  // namespace partiva
