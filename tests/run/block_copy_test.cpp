// One block copied through a small window: what reaches the target, the
// checksum, and how a cancel or a fault in the middle of the block ends it.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "run/block_copy.h"
#include "support/crc32.h"
#include "support/file_error.h"
#include "support/file_faults.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

constexpr int64_t kWindow = 64 * 1024;

uint32_t RegisterOf(const std::string& bytes) { return UpdateCrcBlock(bytes.data(), bytes.size(), kCrcStart); }

class BlockCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source_data_ = testkit::RandomBytes(1000000, 21);
    testkit::WriteFile(dir_.File("source"), source_data_);
    testkit::WriteFile(dir_.File("target"), "earlier blocks");
  }
  void TearDown() override { ClearFileFaults(); }

  // Copies a block of count bytes; cancels once cancel_after bytes are read.
  BlockCopyResult Copy(int64_t count, std::optional<int64_t> cancel_after = std::nullopt) {
    RawFile source = RawFile::OpenForReading(dir_.File("source"));
    RawFile target = RawFile::Create(dir_.File("target.new"));
    target.Write("earlier blocks", 14);
    CancelFlag cancelled{false};
    std::vector<uint8_t> window(kWindow);
    auto progress = [&](int64_t read_so_far) {
      if (cancel_after && read_so_far >= *cancel_after) cancelled = true;
    };
    BlockCopyResult result =
        CopyBlock(source, target, window.data(), kWindow, {count, 14, kCrcStart, nullptr, {}}, cancelled, progress);
    target.Close();
    return result;
  }
  std::string Target() const { return testkit::ReadFile(dir_.File("target.new")); }

  testkit::TempDir dir_;
  std::string source_data_;
};

TEST_F(BlockCopyTest, CopiesTheBlockAndChecksumsWhatWasRead) {
  const int64_t counts[] = {1, kWindow, kWindow + 1, 600000, 2000000 /* past the end of the source */};
  for (int64_t count : counts) {
    SCOPED_TRACE(count);
    BlockCopyResult result = Copy(count);
    const std::string expected = source_data_.substr(0, static_cast<size_t>(count));
    EXPECT_EQ(result.bytes_read, static_cast<int64_t>(expected.size()));
    EXPECT_EQ(result.bytes_written, result.bytes_read);
    EXPECT_EQ(result.crc_register, RegisterOf(expected));
    EXPECT_FALSE(result.cancelled || result.write_error);
    EXPECT_TRUE(Target() == "earlier blocks" + expected);
  }
}

// Cancel seen between two steps, or right after the last one: the block
// counts as read but not written, as if the whole block had been read first.
TEST_F(BlockCopyTest, ACancelDuringTheReadLeavesTheTargetAsItWasBeforeTheBlock) {
  for (int64_t cancel_after : {int64_t{1}, int64_t{300000}, int64_t{540000}}) {
    SCOPED_TRACE(cancel_after);
    BlockCopyResult result = Copy(600000, cancel_after);
    EXPECT_TRUE(result.cancelled);
    if (cancel_after == 1) {
      EXPECT_EQ(result.bytes_read, 2 * kWindow);  // it stopped at the next step
    }
    EXPECT_EQ(result.bytes_written, 0);
    EXPECT_EQ(Target(), "earlier blocks");
  }
}

TEST_F(BlockCopyTest, AReadErrorInTheMiddleCutsTheTargetBackAndPropagates) {
  InjectFileFault({FileOp::Read, 4, "/source", EIO});
  EXPECT_THROW(Copy(600000), FileError);
  EXPECT_EQ(Target(), "earlier blocks");
}

TEST_F(BlockCopyTest, AFailingWriteStillReadsTheWholeBlock) {
  struct Case {
    const char* what;
    FileFault fault;
    int64_t written;
    bool error;
  };
  const Case cases[] = {
      // The first write of the file is the earlier blocks'.
      {"short write", {FileOp::Write, 3, "/target.new", 0, 10}, kWindow + 10, false},
      {"write error", {FileOp::Write, 3, "/target.new", EIO}, kWindow, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearFileFaults();
    InjectFileFault(c.fault);
    BlockCopyResult result = Copy(600000);
    EXPECT_EQ(result.bytes_read, 600000);
    EXPECT_EQ(result.bytes_written, c.written);
    EXPECT_EQ(result.write_error != nullptr, c.error);
    EXPECT_TRUE(Target() == "earlier blocks" + source_data_.substr(0, static_cast<size_t>(c.written)));
  }
}

}  // namespace
}  // namespace partiva
