#include "support/memory_block.h"

#include <sys/mman.h>

#include <new>

#include "support/file_faults.h"

namespace partiva {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

MemoryBlock MapLargeBlock(size_t size) {
  size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
  // Map one huge page more than needed so the block can start on a boundary.
  size_t mapped = rounded + kHugePage;
  void* area = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<uintptr_t>(area);
  uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) ::munmap(area, aligned - start);
  size_t tail = mapped - (aligned - start) - rounded;
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + rounded), tail);
  ::madvise(reinterpret_cast<void*>(aligned), rounded, MADV_HUGEPAGE);  // only advice
  return MemoryBlock(reinterpret_cast<uint8_t*>(aligned), MemoryBlockRelease{rounded});
}

}  // namespace

void MemoryBlockRelease::operator()(uint8_t* block) const {
  if (mapped_bytes > 0) {
    ::munmap(block, mapped_bytes);
  } else {
    delete[] block;
  }
}

MemoryBlock TryAllocate(int64_t size) {
  if (size <= 0) return nullptr;
  int64_t ceiling = AllocationCeiling();
  if (ceiling >= 0 && size > ceiling) return nullptr;
  if (static_cast<uint64_t>(size) >= kHugePage) return MapLargeBlock(static_cast<size_t>(size));
  return MemoryBlock(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
}

}  // namespace partiva
