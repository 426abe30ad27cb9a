// Memory blocks whose allocation reports failure instead of throwing, so that
// callers can shrink their request.
#pragma once

#include <cstdint>
#include <memory>

namespace partiva {

using MemoryBlock = std::unique_ptr<uint8_t[]>;

// A block of size bytes, or null when it cannot be had (or size is not positive).
MemoryBlock TryAllocate(int64_t size);

}  // namespace partiva
