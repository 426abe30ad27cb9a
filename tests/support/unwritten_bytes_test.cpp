// What the closing flush waits for, read from /proc/meminfo.
#include <gtest/gtest.h>

#include "support/unwritten_bytes.h"

namespace partiva {
namespace {

// Both lines are needed for an answer: 180 kB and 20 kB give 200 * 1024 bytes, and a text without
// Writeback gives none. Names match whole, so WritebackTmp and NotDirty add nothing.
TEST(UnwrittenBytesTest, DirtyAndWritebackTogether) {
  struct Case {
    const char* meminfo;
    std::optional<int64_t> bytes;
  };
  const Case cases[] = {
      {"MemTotal:  100 kB\nDirty:      180 kB\nWriteback:   20 kB\nWritebackTmp: 5 kB\n", 200 * 1024},
      {"Dirty: 0 kB\nWriteback: 0 kB\n", 0},
      {"NotDirty: 7 kB\nDirty: 1 kB\nWriteback: 2 kB\n", 3 * 1024},
      {"Dirty: 180 kB\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meminfo);
    EXPECT_EQ(BytesNotYetOnDiskIn(c.meminfo), c.bytes);
  }
  // Depends on the running system, unlike the table.
  EXPECT_TRUE(BytesNotYetOnDisk().has_value()) << "this system's /proc/meminfo";
}

}  // namespace
}  // namespace partiva
