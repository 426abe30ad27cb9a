// Feeding many MD5 streams at once: the pieces' and the slices' hashes of a
// PAR2 set are independent streams, so 16 of them share the vector unit's
// lanes (AVX-512's, or AVX2's two sets of eight), several times faster than one after another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "par2/md5.h"

namespace partiva {

struct Md5Job {
  Md5* stream = nullptr;
  const uint8_t* bytes = nullptr;
  size_t length = 0;
};

// The streams this processor's vector code takes side by side: 16 with
// AVX-512 or AVX2, else 1 (one by one).
size_t Md5VectorLanes();

// Gives every job's bytes to its stream; a stream's jobs go in the order
// listed. With vector_lanes false (or no vector code), stream by stream.
void HashTogether(const std::vector<Md5Job>& jobs, bool vector_lanes = true);

}  // namespace partiva
