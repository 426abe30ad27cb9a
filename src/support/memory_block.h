// Memory blocks whose allocation reports failure instead of throwing, so that
// callers can shrink their request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace partiva {

struct MemoryBlockRelease {
  size_t mapped_bytes = 0;  // 0: the block came from the aligned operator new[]
  void operator()(uint8_t* block) const;
};

using MemoryBlock = std::unique_ptr<uint8_t[], MemoryBlockRelease>;

// A block of size bytes, or null when it cannot be had (or size is not positive).
// Large blocks are mapped on 2 MiB boundaries with a huge-page hint: the first
// pass over a fresh 100 MB buffer then takes tens of page faults instead of
// 25,600, which otherwise cost more than the copy itself. Smaller blocks
// start on a page boundary.
MemoryBlock TryAllocate(int64_t size);

}  // namespace partiva
