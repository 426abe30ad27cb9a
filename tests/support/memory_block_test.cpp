#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "support/file_faults.h"
#include "support/memory_block.h"

namespace partiva {
namespace {

constexpr uintptr_t kPage = 4096;
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

bool StartsOn(const MemoryBlock& block, uintptr_t boundary) {
  return reinterpret_cast<uintptr_t>(block.get()) % boundary == 0;
}

// The kernel copies to and from these buffers; one that starts inside its
// page makes every read and write through it slower.
TEST(MemoryBlockTest, EveryBlockStartsOnAPage) {
  for (int64_t size :
       {int64_t{1}, int64_t{4095}, int64_t{64 * 1024}, int64_t{256 * 1024}, int64_t{1 << 20}, int64_t{(2 << 20) - 1}}) {
    MemoryBlock block = TryAllocate(size);
    ASSERT_TRUE(block) << size;
    EXPECT_TRUE(StartsOn(block, kPage)) << size;
    std::memset(block.get(), 0xA5, static_cast<size_t>(size));  // the whole block is ours
    EXPECT_EQ(block[size - 1], 0xA5) << size;
  }
}

TEST(MemoryBlockTest, LargeBlocksStartOnAHugePage) {
  MemoryBlock block = TryAllocate(int64_t{5} << 20);
  ASSERT_TRUE(block);
  EXPECT_TRUE(StartsOn(block, kHugePage));
}

TEST(MemoryBlockTest, NoBlockForNothingOrAboveTheCeiling) {
  EXPECT_FALSE(TryAllocate(0));
  EXPECT_FALSE(TryAllocate(-1));
  SetAllocationCeiling(1000);
  EXPECT_FALSE(TryAllocate(1001));
  EXPECT_TRUE(TryAllocate(1000));
  ClearFileFaults();
}

}  // namespace
}  // namespace partiva
