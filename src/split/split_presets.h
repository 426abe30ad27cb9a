// The nine piece sizes offered in the Split page's list, largest first.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace partiva {

struct SplitSizePreset {
  std::string_view label;
  int64_t bytes;
};

// Row order is the list order and matters: the default piece size is the
// first row smaller than the file. "2 GB" is 2^31 - 8, not 2^31: pieces under
// that label stay below 2^31 bytes, which tools that count in 32-bit signed
// numbers still read, and sets made earlier keep their piece size.
extern const std::array<SplitSizePreset, 9> SplitSizePresets;

}  // namespace partiva
