// One block copied by the system while a second thread checksums the
// source behind it: the same bytes, register and endings as a copy through
// our own window, from wherever the source's position stands.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "run/kernel_block_copy.h"
#include "support/crc32.h"
#include "support/raw_file.h"
#include "testkit/small_tmpfs.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

constexpr int64_t kWindow = 256 * 1024;
constexpr int64_t kMiB = 1024 * 1024;
const std::string kEarlier = "earlier blocks";

uint32_t RegisterOf(const std::string& bytes) { return UpdateCrcBlock(bytes.data(), bytes.size(), kCrcStart); }

// Hears every write, to see that they follow one another with no gap.
class RecordingWatch : public TargetWatch {
 public:
  void BeforeWrite(RawFile&) override {}
  void AfterWrite(RawFile&, int64_t offset, int64_t length) override {
    if (offset != next_) gaps = true;
    next_ = offset + length;
  }
  int64_t End() const { return next_; }
  bool gaps = false;

 private:
  int64_t next_ = static_cast<int64_t>(kEarlier.size());
};

class KernelBlockCopyTest : public ::testing::Test {
 protected:
  // The source's first skip bytes were read before the block.
  void MakeSource(const std::string& folder, int64_t size) {
    source_path_ = folder + "/source";
    source_data_ = testkit::RandomBytes(static_cast<size_t>(size), 5);
    testkit::WriteFile(source_path_, source_data_);
  }

  // Copies a block of count bytes after the source's first skip bytes, into
  // target (which already holds kEarlier); cancels once cancel_after bytes
  // are read.
  BlockCopyResult Copy(RawFile& target, int64_t skip, int64_t count, std::optional<int64_t> cancel_after = {}) {
    RawFile source = RawFile::OpenForReading(source_path_);
    std::vector<uint8_t> skipped(static_cast<size_t>(skip) + 1);
    source.Read(skipped.data(), skip);
    CancelFlag cancelled{false};
    std::vector<uint8_t> window(kWindow);
    auto progress = [&](int64_t read_so_far) {
      if (cancel_after && read_so_far >= *cancel_after) cancelled = true;
    };
    const BlockCopyRequest request{count, static_cast<int64_t>(kEarlier.size()), kCrcStart, &watch_, {}};
    BlockCopyResult result = CopyFileBlock(source, target, window.data(), kWindow, request, cancelled, progress);
    source_position_after_ = source.Position();
    return result;
  }

  RawFile NewTarget(const std::string& path) {
    RawFile target = RawFile::Create(path);
    target.Write(kEarlier.data(), static_cast<int64_t>(kEarlier.size()));
    return target;
  }

  std::string Expected(int64_t skip, int64_t count) const {
    return source_data_.substr(static_cast<size_t>(skip), static_cast<size_t>(count));
  }

  testkit::TempDir dir_;
  std::string source_path_;
  std::string source_data_;
  RecordingWatch watch_;
  int64_t source_position_after_ = 0;
};

TEST_F(KernelBlockCopyTest, CopiesTheBlockAndChecksumsWhatWasRead) {
  MakeSource(dir_.Path(), 9 * kMiB + 3);
  struct Case {
    int64_t skip;
    int64_t count;
  };
  const Case cases[] = {
      {0, 3 * kMiB},          // through the window: too small for a thread
      {0, 4 * kMiB},          // the smallest block the system copies
      {12345, 5 * kMiB + 7},  // from a position inside the file
      {kMiB, 20 * kMiB},      // past the end of the source
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    watch_ = RecordingWatch{};
    RawFile target = NewTarget(dir_.File("target"));
    BlockCopyResult result = Copy(target, c.skip, c.count);
    target.Close();
    const std::string expected = Expected(c.skip, c.count);
    EXPECT_EQ(result.bytes_read, static_cast<int64_t>(expected.size()));
    EXPECT_EQ(result.bytes_written, result.bytes_read);
    EXPECT_EQ(result.crc_register, RegisterOf(expected));
    EXPECT_FALSE(result.cancelled || result.write_error);
    EXPECT_EQ(source_position_after_, c.skip + result.bytes_read);  // the next read goes on from there
    EXPECT_FALSE(watch_.gaps);
    EXPECT_EQ(watch_.End(), static_cast<int64_t>(kEarlier.size() + expected.size()));
    EXPECT_TRUE(testkit::ReadFile(dir_.File("target")) == kEarlier + expected);
  }
}

// Cancel seen between two copies: the block counts as read but not written.
TEST_F(KernelBlockCopyTest, ACancelLeavesTheTargetAsItWasBeforeTheBlock) {
  MakeSource(dir_.Path(), 9 * kMiB);
  RawFile target = NewTarget(dir_.File("target"));
  BlockCopyResult result = Copy(target, 0, 9 * kMiB, 1);
  target.Close();
  EXPECT_TRUE(result.cancelled);
  EXPECT_GT(result.bytes_read, 0);
  EXPECT_EQ(result.bytes_written, 0);
  EXPECT_EQ(testkit::ReadFile(dir_.File("target")), kEarlier);
}

// A target the system will not copy into (one opened to append) takes the
// block through the window instead.
TEST_F(KernelBlockCopyTest, ATargetTheSystemCannotCopyIntoTakesTheBlockThroughTheWindow) {
  MakeSource(dir_.Path(), 6 * kMiB);
  testkit::WriteFile(dir_.File("target"), kEarlier);
  const int fd = ::open(dir_.File("target").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  RawFile target = RawFile::OpenStream(fd, "target");
  ::close(fd);
  BlockCopyResult result = Copy(target, 0, 5 * kMiB);
  target.Close();
  EXPECT_EQ(result.bytes_written, 5 * kMiB);
  EXPECT_EQ(result.crc_register, RegisterOf(Expected(0, 5 * kMiB)));
  EXPECT_TRUE(testkit::ReadFile(dir_.File("target")) == kEarlier + Expected(0, 5 * kMiB));
}

// A disk that fills during the copy: what was written is a short write with
// the system's reason, as through the window, never an error hidden.
TEST_F(KernelBlockCopyTest, AFullDiskEndsInAShortWrite) {
  testkit::SmallTmpfs disk(12 * kMiB);
  if (!disk.Mounted()) GTEST_SKIP() << testkit::kNoTmpfsMessage;
  MakeSource(disk.Path(), 8 * kMiB);
  RawFile target = NewTarget(disk.File("target"));
  BlockCopyResult result = Copy(target, 0, 8 * kMiB);
  EXPECT_EQ(result.bytes_read, 8 * kMiB);
  EXPECT_LT(result.bytes_written, result.bytes_read);
  EXPECT_FALSE(result.write_error);
  EXPECT_NE(target.ShortWriteReason().find("No space left on device"), std::string::npos);
  EXPECT_EQ(result.crc_register, RegisterOf(Expected(0, 8 * kMiB)));
  target.Close();
  EXPECT_TRUE(testkit::ReadFile(disk.File("target")) == kEarlier + Expected(0, result.bytes_written));
}

}  // namespace
}  // namespace partiva
