#include "support/memory_block.h"

#include <sys/mman.h>

#include <new>

#include "support/file_faults.h"

namespace partiva {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// Smaller blocks start on a page: the kernel copies file data to and from a
// buffer with `rep movsb`, which on this kind of processor runs at half speed
// or less when the buffer is not so aligned (a malloc'd block starts 16 bytes
// into its page; measured: a 2 GiB read and write through 256 KiB took 2.5 s
// instead of 1.6 s in tmpfs).
constexpr std::align_val_t kBlockAlignment{4096};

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
    ::operator delete[](block, kBlockAlignment);
  }
}

MemoryBlock TryAllocate(int64_t size) {
  if (size <= 0) return nullptr;
  int64_t ceiling = AllocationCeiling();
  if (ceiling >= 0 && size > ceiling) return nullptr;
  if (static_cast<uint64_t>(size) >= kHugePage) return MapLargeBlock(static_cast<size_t>(size));
  void* block = ::operator new[](static_cast<size_t>(size), kBlockAlignment, std::nothrow);
  return MemoryBlock(static_cast<uint8_t*>(block));
}

}  // namespace partiva
