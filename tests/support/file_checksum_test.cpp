/*
 * Checks the CRC and size of files on disk, written to a temporary folder for each test. A list of
 * files is checksummed as one stream, so its result is compared with that of a single joined file.
 * A CRC of 0 can mean no data as well as a failure, and only the ok flag tells the two apart.
 * Injected faults and the allocation ceiling act from outside the call, so they must be set before
 * it and cleared afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/crc32.h"
#include "support/file_checksum.h"
#include "support/file_faults.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::TempDir;
using testkit::WriteFile;

class FileChecksumTest : public ::testing::Test {
 protected:
  // Runs also when a test stops early, so that a fault set in one test does not reach the next.
  void TearDown() override { ClearFileFaults(); }
  TempDir dir;
};

TEST_F(FileChecksumTest, CheckValueOfAFile) {
  WriteFile(dir.File("digits"), "123456789");
  EXPECT_EQ(FileCrc(dir.File("digits"), 1 << 20), 0xCBF43926u);
  EXPECT_EQ(GetFileSize64(dir.File("digits")), 9);
}

TEST_F(FileChecksumTest, ListsWithoutDataGiveZeroAndSucceed) {
  WriteFile(dir.File("empty1"), "");
  WriteFile(dir.File("empty2"), "");
  // A missing path or a folder counts as no data, not as a failure, so the CRC is that of an empty
  // stream.
  for (const auto& list : std::vector<std::vector<std::string>>{
           {}, {dir.File("missing")}, {dir.File("empty1"), dir.File("empty2")}, {dir.Path()}}) {
    ChecksumResult result = FilesCrcChecked(list, 1024);
    EXPECT_EQ(result.crc, 0u);
    EXPECT_TRUE(result.ok);
  }
}

TEST_F(FileChecksumTest, OneStreamAcrossFilesWhateverTheLimit) {
  const std::string a = testkit::RandomBytes(5000, 1), b = testkit::RandomBytes(777, 2);
  WriteFile(dir.File("a"), a);
  WriteFile(dir.File("b"), b);
  WriteFile(dir.File("ab"), a + b);
  const uint32_t whole = FileCrc(dir.File("ab"), 1 << 20);
  // The missing file and the folder stand between a and b to show that skipping them neither adds
  // bytes nor restarts the CRC.
  const std::vector<std::string> list = {dir.File("a"), dir.File("missing"), dir.Path(), dir.File("b")};
  EXPECT_EQ(FilesCrc(list, 1 << 20), whole);
  EXPECT_EQ(FilesCrc(list, 1), whole);
  EXPECT_EQ(FilesCrc(list, 4096), whole);
}

TEST_F(FileChecksumTest, FailuresGiveZeroAndSaySo) {
  WriteFile(dir.File("a"), "some data");
  WriteFile(dir.File("b"), "more data");
  const std::vector<std::string> list = {dir.File("a"), dir.File("b")};

  // A limit of 0 fails although both files can be read.
  ChecksumResult no_limit = FilesCrcChecked(list, 0);
  EXPECT_EQ(no_limit.crc, 0u);
  EXPECT_FALSE(no_limit.ok);

  // b cannot be opened (as if another process held it exclusively).
  InjectFileFault({.op = FileOp::Open, .path_suffix = "/b", .error = EACCES});
  ChecksumResult unreadable = FilesCrcChecked(list, 1024);
  // The result must be 0 and not the CRC of a alone, which could pass for a real one.
  EXPECT_EQ(unreadable.crc, 0u);
  EXPECT_FALSE(unreadable.ok);
  // With the open fault still set, the next case could pass because of b instead of the failed
  // read of a.
  ClearFileFaults();

  InjectFileFault({.op = FileOp::Read, .on_call = 1, .path_suffix = "/a", .error = EIO});
  EXPECT_FALSE(FilesCrcChecked(list, 1024).ok);
  ClearFileFaults();

  // No memory at all: the halving request reaches 0.
  SetAllocationCeiling(0);
  EXPECT_FALSE(FilesCrcChecked(list, 1024).ok);
}

TEST_F(FileChecksumTest, ShrinkingMemoryHalvesTheBufferButKeepsTheChecksum) {
  const std::string data = testkit::RandomBytes(100000, 3);
  WriteFile(dir.File("f"), data);
  const uint32_t expected = FileCrc(dir.File("f"), 1 << 20);
  // Set only after the expected value is taken with ample memory. No buffer above 3000 bytes can
  // be had now, so the 100000 bytes need at least 34 reads.
  SetAllocationCeiling(3000);
  ChecksumResult result = FileCrcChecked(dir.File("f"), 1 << 20);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.crc, expected);
}

// Its tests move gigabytes or make thousands of files: the quick suite leaves them out.
using FileChecksumSlowTest = FileChecksumTest;

TEST_F(FileChecksumSlowTest, FilesOverFourGiB) {
  // A size cut to 32 bits would come out as 5.
  const int64_t size = (int64_t{1} << 32) + 5;
  testkit::MakeSparseFile(dir.File("big"), size);
  EXPECT_EQ(GetFileSize64(dir.File("big")), size);
  // The reference: the CRC of that many zero bytes, by the block path.
  std::vector<uint8_t> zeros(1 << 20, 0);
  uint32_t r = kCrcStart;
  // After 4096 full blocks 5 bytes are left; the last subtraction takes the signed count below
  // zero, which ends the loop.
  for (int64_t left = size; left > 0; left -= static_cast<int64_t>(zeros.size())) {
    r = UpdateCrcBlock(zeros.data(), static_cast<size_t>(std::min<int64_t>(left, zeros.size())), r);
  }
  EXPECT_EQ(FileCrc(dir.File("big"), 64 << 20), FinishCrc(r));
}

// Size 0 therefore does not tell an empty file from a missing one or a folder.
TEST(FileSizeTest, MissingPathsAndFoldersAreZero) {
  TempDir dir;
  EXPECT_EQ(GetFileSize64(dir.File("nothing")), 0);
  EXPECT_EQ(GetFileSize64(dir.Path()), 0);
  EXPECT_EQ(GetFileSize64(""), 0);
}

}  // namespace
}  // namespace partiva
