#include "set/set_limits.h"

namespace partiva {

int64_t SplitPieceCount(int64_t source_size, int64_t split_size) {
  return source_size / split_size + (source_size % split_size != 0);
}

}  // namespace partiva
