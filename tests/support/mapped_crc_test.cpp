// Checksumming a stretch of a file through a memory mapping: the same CRC as
// a buffered read, and a file cut short under the mapping makes the call
// fail instead of ending the process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/crc32.h"
#include "support/mapped_crc.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

class MappedCrcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = testkit::RandomBytes(1 << 20, 3);
    testkit::WriteFile(Path(), data_);
    fd_ = ::open(Path().c_str(), O_RDONLY);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override { ::close(fd_); }
  std::string Path() const { return dir_.File("data.bin"); }
  uint32_t CrcOfData(size_t offset, size_t length) const {
    return UpdateCrcBlock(data_.data() + offset, length, kCrcStart);
  }

  testkit::TempDir dir_;
  std::string data_;
  int fd_ = -1;
};

TEST_F(MappedCrcTest, GivesTheCrcOfTheStretchAtAnyOffset) {
  const std::pair<int64_t, int64_t> stretches[] = {{0, 1 << 20}, {1, 4095}, {4095, 2}, {12345, 500000}, {0, 0}};
  for (const auto& [offset, length] : stretches) {
    SCOPED_TRACE(std::to_string(offset) + "+" + std::to_string(length));
    uint32_t crc = kCrcStart;
    ASSERT_TRUE(CrcOfMappedStretch(fd_, offset, length, crc));
    EXPECT_EQ(crc, CrcOfData(static_cast<size_t>(offset), static_cast<size_t>(length)));
  }
}

// Another program cuts the file short after the caller learnt its size: the
// first page past the new end raises SIGBUS, which must end only the call.
// Twice, as the signal must not stay blocked after the first.
TEST_F(MappedCrcTest, AFileCutShortUnderTheMappingFailsTheCallOnly) {
  std::filesystem::resize_file(Path(), 5000);
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    uint32_t crc = 0x1234;
    EXPECT_FALSE(CrcOfMappedStretch(fd_, 0, 1 << 20, crc));
    EXPECT_EQ(crc, 0x1234u);
  }
  uint32_t crc = kCrcStart;
  ASSERT_TRUE(CrcOfMappedStretch(fd_, 0, 5000, crc));
  EXPECT_EQ(crc, CrcOfData(0, 5000));
}

}  // namespace
}  // namespace partiva
