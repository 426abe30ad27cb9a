// The same stretch of many sources multiplied into many dests, as the
// recovery slices of a PAR2 set take every input slice: the sources'
// words are pulled apart into nibbles once (gf16_shuffle.h) rather than
// once for each dest, where the processor has AVX2 and no GFNI; elsewhere
// each dest goes through MultiplyAddMany as it would on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "par2/gf16_prepared.h"

namespace partiva::gf16 {

class SplitSources {
 public:
  // Takes count sources of bytes bytes (an even count) each; they must
  // stay as they are while dests take them.
  void Take(const uint8_t* const* sources, size_t count, size_t bytes);
  // dest ^= factors[i] * source i, for every source taken.
  void MultiplyAddInto(const PreparedFactor* factors, uint8_t* dest) const;

 private:
  std::vector<const uint8_t*> sources_;
  std::vector<const uint8_t*> tails_;   // the sources past the split part
  std::vector<const uint8_t*> splits_;  // into buffer_
  std::vector<uint8_t> buffer_;
  size_t bytes_ = 0;
  size_t split_bytes_ = 0;  // of each source, from its start: the rest goes word by word
};

}  // namespace partiva::gf16
