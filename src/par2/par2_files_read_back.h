// Reading files back against their PAR2 descriptions, side by side: each
// file's whole-file digests (MD5, MD5 of the first 16 KiB, CRC-32, length)
// and its slices' checksums are two MD5 streams that nothing orders, so
// each is taken on a thread of its own, every file at once, instead of one
// stream after the other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "par2/par2_maker.h"
#include "par2/par2_set.h"

namespace partiva {

struct Par2FileToReadBack {
  std::string path;      // where it is now
  std::string shown_as;  // the name the user knows it by, for messages
};

struct Par2FileReadBack {
  Par2File whole;                         // md5, md5_16k, crc and length as read
  std::vector<Par2SliceChecksum> slices;  // every slice, the last one padded
};

// Reads every file to its end, up to threads at a time (0: one on every core
// the process may run on). hooks.progress hears of each file's bytes once,
// from one thread at a time. Raises Par2Stopped when hooks.cancelled says
// so, and the first FileError of any read.
std::vector<Par2FileReadBack> ReadBackPar2Files(const std::vector<Par2FileToReadBack>& files, int64_t slice_size,
                                                const Par2Hooks& hooks, int threads = 0);

}  // namespace partiva
