/*
 * Works out how a source divides into pieces; split_size must be checked first, because the count
 * divides by it.
 */
#include "set/set_limits.h"

#include <cstddef>

namespace partiva {

bool IsValidSplitSize(int64_t split_size) { return split_size > 0 && split_size <= kMaxPieceSize; }

int64_t SplitPieceCount(int64_t source_size, int64_t split_size) {
  return source_size / split_size + (source_size % split_size != 0);
}

std::vector<int64_t> SplitPieceSizes(int64_t source_size, int64_t split_size) {
  const int64_t count = SplitPieceCount(source_size, split_size);
  std::vector<int64_t> sizes(static_cast<std::size_t>(count), split_size);
  // For 10 bytes in pieces of 4, count is 3 and the last holds 10 - 2 * 4 = 2.
  if (count > 0) sizes.back() = source_size - (count - 1) * split_size;
  return sizes;
}

}  // namespace partiva
