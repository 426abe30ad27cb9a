// What a run's read-back found: the CRC-32 and size of every piece (split)
// or of every piece's stretch of the output (join), as the run read them
// back. A run hands them on in its outcome, so that a per-piece checksum list
// needs no further read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/file_stamp.h"

namespace partiva {

// What the read-back found in one file or stretch.
struct ReadBackProof {
  std::string path;
  int64_t offset = 0;  // where the stretch starts; 0 for a whole file
  int64_t size = 0;    // bytes read; 0 for a missing or empty file
  uint32_t crc = 0;    // CRC-32 value of those bytes
  FileStamp stamp;     // the file as it was right after the read
  // The stamp proves that the file did not change during the read and that
  // any later change will change it (the file's times had moved on from its
  // last change by more than their granularity). A proof that is not settled
  // must be read again before it counts.
  bool settled = false;
};

// The CRC-32 value of the spans one after the other (the pieces of a set,
// the stretches of a file), from their own values and sizes.
uint32_t CrcOfSpans(const std::vector<ReadBackProof>& spans);

struct ReadBackResult {
  bool ok = true;                     // false: a file could not be read (or no buffer could be had)
  std::vector<ReadBackProof> proofs;  // in the order the stretches were added
};

}  // namespace partiva
