#include "support/memory_block.h"

#include <new>

#include "support/file_faults.h"

namespace partiva {

MemoryBlock TryAllocate(int64_t size) {
  if (size <= 0) return nullptr;
  int64_t ceiling = AllocationCeiling();
  if (ceiling >= 0 && size > ceiling) return nullptr;
  return MemoryBlock(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
}

}  // namespace partiva
