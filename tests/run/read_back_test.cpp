// The read-back thread and the checks that let a run trust what it read back
// earlier: CRC combination, proofs equal to a read of the files right now.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "run/read_back.h"
#include "support/crc32.h"
#include "support/crc_combine.h"
#include "support/file_checksum.h"
#include "support/file_faults.h"
#include "support/raw_file.h"
#include "testkit/temp_dir.h"
#include "testkit/thread_count.h"

namespace partiva {
namespace {

uint32_t CrcOf(const std::string& bytes) { return FinishCrc(UpdateCrcBlock(bytes.data(), bytes.size(), kCrcStart)); }

TEST(CombineCrcTest, EqualsTheCrcOfBothStretchesInARow) {
  const std::string a = testkit::RandomBytes(1000, 1), b = testkit::RandomBytes(777, 2);
  const std::pair<std::string, std::string> cases[] = {{a, b}, {"", b}, {a, ""}, {"", ""}, {"1234", "56789"}};
  for (const auto& [first, second] : cases) {
    EXPECT_EQ(CombineCrc(CrcOf(first), CrcOf(second), static_cast<int64_t>(second.size())), CrcOf(first + second));
  }
  EXPECT_EQ(CombineCrc(CrcOf("1234"), CrcOf("56789"), 5), 0xCBF43926u);
}

class ReadBackTest : public ::testing::Test {
 protected:
  void TearDown() override { ClearFileFaults(); }
  std::string File(const std::string& name) const { return dir_.File(name); }

  // Whole files through the read-back thread, confirmed as a run confirms them.
  ChecksumResult ReadBackFiles(
      const std::vector<std::string>& paths, int32_t limit, const std::function<void()>& after_read_back = [] {}) {
    ReadBack read_back(limit);
    for (const std::string& path : paths) read_back.AddFile(path);
    ReadBackResult result = read_back.Finish();
    after_read_back();
    return ConfirmFileProofs(result, limit);
  }

  testkit::TempDir dir_;
};

TEST_F(ReadBackTest, GivesWhatFilesCrcGivesForAnyListAndLimit) {
  testkit::WriteFile(File("a"), testkit::RandomBytes(300000, 3));
  testkit::WriteFile(File("b"), testkit::RandomBytes(5, 4));
  testkit::WriteFile(File("empty"), "");
  std::filesystem::create_directory(File("folder"));
  const std::vector<std::string> lists[] = {
      {}, {File("missing")}, {File("empty")}, {File("a")}, {File("a"), File("missing"), File("folder"), File("b")},
  };
  for (const auto& list : lists) {
    for (int32_t limit : {1, 4096, 1 << 20}) {
      ChecksumResult expected = FilesCrcChecked(list, limit);
      ChecksumResult got = ReadBackFiles(list, limit);
      EXPECT_EQ(got.crc, expected.crc) << list.size() << " files, limit " << limit;
      EXPECT_EQ(got.ok, expected.ok);
    }
  }
}

TEST_F(ReadBackTest, AFileThatCannotBeReadFailsTheWholeResult) {
  testkit::WriteFile(File("a"), "abc");
  testkit::WriteFile(File("b"), "def");
  InjectFileFault({FileOp::Read, 1, "/b", EIO});
  ChecksumResult got = ReadBackFiles({File("a"), File("b")}, 1024);
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.crc, 0u);
  EXPECT_EQ(ReadBackFiles({File("a"), File("b")}, 0).ok, false);  // no buffer at all
}

// Files changed after their read-back count as they are when the run asks:
// whether the change shows in the file's stamp or the proof was too fresh to
// trust, the confirmed CRC is that of the files now.
TEST_F(ReadBackTest, AFileChangedAfterItsReadBackCountsAsItIsNow) {
  const std::string original = testkit::RandomBytes(4000, 5);
  struct Change {
    const char* what;
    std::function<void(const std::string&)> apply;
  };
  // clang-format off
  const Change changes[] = {
      {"one byte, same size", [](const std::string& p) { std::string d = testkit::ReadFile(p); d[10] ^= 1; testkit::WriteFile(p, d); }},
      {"cut short", [](const std::string& p) { std::filesystem::resize_file(p, 100); }},
      {"removed", [](const std::string& p) { std::filesystem::remove(p); }},
      {"replaced by another file", [&](const std::string& p) {
         testkit::WriteFile(p + ".new", testkit::RandomBytes(4000, 6));
         std::filesystem::rename(p + ".new", p);
       }},
  };
  // clang-format on
  for (const auto& change : changes) {
    SCOPED_TRACE(change.what);
    testkit::WriteFile(File("a"), original);
    testkit::WriteFile(File("b"), original);
    // Old enough that the proofs are settled: only the stamp can reveal the change.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ReadBack read_back(1 << 20);
    read_back.AddFile(File("a"));
    read_back.AddFile(File("b"));
    ReadBackResult result = read_back.Finish();
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(result.proofs.size(), 2u);
    EXPECT_TRUE(result.proofs[0].settled);
    change.apply(File("a"));
    ChecksumResult got = ConfirmFileProofs(result, 1 << 20);
    EXPECT_EQ(got.crc, FilesCrc({File("a"), File("b")}, 1 << 20));
    EXPECT_NE(got.crc, CrcOf(original + original));
    EXPECT_EQ(result.proofs[0].size,
              static_cast<int64_t>(std::filesystem::exists(File("a")) ? std::filesystem::file_size(File("a")) : 0));
  }
}

TEST_F(ReadBackTest, StretchesOfOneFileAreReadInOrder) {
  const std::string data = testkit::RandomBytes(700000, 7);
  testkit::WriteFile(File("out"), data);
  auto out = std::make_shared<RawFile>(RawFile::OpenForReading(File("out")));
  ReadBack read_back(100000);
  read_back.AddRegion(out, 0, 300000);
  read_back.AddRegion(out, 300000, 0);  // nothing to read: no proof
  read_back.AddRegion(out, 300000, 400000);
  ReadBackResult result = read_back.Finish();
  ASSERT_TRUE(result.ok);
  ASSERT_EQ(result.proofs.size(), 2u);
  EXPECT_EQ(result.proofs[0].crc, CrcOf(data.substr(0, 300000)));
  EXPECT_EQ(result.proofs[1].offset, 300000);
  EXPECT_EQ(result.proofs[1].crc, CrcOf(data.substr(300000)));
}

TEST_F(ReadBackTest, StepsThatContinueAStretchMakeOneProofOfIt) {
  const std::string data = testkit::RandomBytes(900000, 9);
  testkit::WriteFile(File("out"), data);
  auto out = std::make_shared<RawFile>(RawFile::OpenForReading(File("out")));
  ReadBack read_back(100000);  // steps larger than the read buffer, too
  read_back.AddRegion(out, 0, 1000);
  read_back.AddRegion(out, 1000, 250000, true);
  read_back.AddRegion(out, 251000, 49000, true);
  read_back.AddRegion(out, 300000, 100000);  // a new stretch
  read_back.AddRegion(out, 400000, 500000, true);
  read_back.AddRegion(out, 900000, 100000, true);  // past the end: the proof falls short
  ReadBackResult result = read_back.Finish();
  ASSERT_TRUE(result.ok);
  ASSERT_EQ(result.proofs.size(), 2u);
  EXPECT_EQ(result.proofs[0].offset, 0);
  EXPECT_EQ(result.proofs[0].size, 300000);
  EXPECT_EQ(result.proofs[0].crc, CrcOf(data.substr(0, 300000)));
  EXPECT_EQ(result.proofs[1].offset, 300000);
  EXPECT_EQ(result.proofs[1].size, 600000);
  EXPECT_EQ(result.proofs[1].crc, CrcOf(data.substr(300000)));
}

TEST_F(ReadBackTest, AStretchOfAnotherFileIsNeverContinued) {
  testkit::WriteFile(File("a"), "first");
  testkit::WriteFile(File("b"), "second");
  auto a = std::make_shared<RawFile>(RawFile::OpenForReading(File("a")));
  auto b = std::make_shared<RawFile>(RawFile::OpenForReading(File("b")));
  ReadBack read_back(1024);
  read_back.AddRegion(a, 0, 5);
  read_back.AddRegion(b, 0, 6);
  read_back.AddRegion(a, 0, 5);
  ReadBackResult result = read_back.Finish();
  ASSERT_TRUE(result.ok);
  ASSERT_EQ(result.proofs.size(), 3u);
  EXPECT_EQ(result.proofs[1].crc, CrcOf("second"));
  EXPECT_EQ(result.proofs[2].crc, CrcOf("first"));
}

TEST_F(ReadBackTest, AReadErrorInAStepFailsTheReadBack) {
  testkit::WriteFile(File("out"), testkit::RandomBytes(100000, 10));
  auto out = std::make_shared<RawFile>(RawFile::OpenForReading(File("out")));
  InjectFileFault({FileOp::Read, 20, "/out", EIO});  // in the second step
  ReadBack read_back(4096);
  read_back.AddRegion(out, 0, 50000);
  read_back.AddRegion(out, 50000, 50000, true);
  EXPECT_FALSE(read_back.Finish().ok);
}

using testkit::ThreadCount;
using testkit::ThreadCountBecomes;
using testkit::ThreadsBefore;

TEST_F(ReadBackTest, AbandoningEndsTheThreadAtOnce) {
  testkit::WriteFile(File("a"), testkit::RandomBytes(1 << 20, 8));
  int threads = ThreadsBefore();
  {
    ReadBack read_back(1);  // one byte per read: a long read-back
    read_back.AddFile(File("a"));
    EXPECT_TRUE(ThreadCountBecomes(threads + 1)) << ThreadCount();
    read_back.Abandon();
    EXPECT_TRUE(ThreadCountBecomes(threads)) << ThreadCount();
  }
  { ReadBack unused(1024); }
  EXPECT_TRUE(ThreadCountBecomes(threads)) << ThreadCount();
}

}  // namespace
}  // namespace partiva

namespace partiva {
namespace {

// Waits (up to a generous deadline, not as a measure of speed) until the
// read-back thread has gone to sleep count times.
bool SleptTimes(ReadBack& read_back, int64_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (read_back.Sleeps() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return read_back.Sleeps() == count;
}

TEST(ReadBackThreadTest, TheThreadSleepsWhenItHasCaughtUpAndWakesForAMegabyte) {
  testkit::TempDir dir;
  // A megabyte and 32 KiB: the first megabyte wakes the thread once, and what
  // it may leave unread when it sleeps again (less than a megabyte) and the
  // last 32 KiB stay below a wake-up's worth, however the threads take turns,
  // so that only Finish wakes it for them.
  const std::string bytes = testkit::RandomBytes((1 << 20) + (32 << 10), 5);
  testkit::WriteFile(dir.File("f"), bytes);
  auto file = std::make_shared<RawFile>(RawFile::OpenForReading(dir.File("f")));
  ReadBack read_back(100 << 20);
  ASSERT_TRUE(SleptTimes(read_back, 1));  // nothing queued: asleep, not spinning
  // Steps below a wake-up's worth leave it asleep; a megabyte of them wakes
  // it, and it reads until less than a megabyte waits, then sleeps again.
  const int64_t step = 64 << 10;
  int64_t offset = 0;
  for (; offset < (1 << 20); offset += step) read_back.AddRegion(file, offset, step, offset > 0);
  ASSERT_TRUE(SleptTimes(read_back, 2));
  read_back.AddRegion(file, offset, static_cast<int64_t>(bytes.size()) - offset, true);
  ReadBackResult result = read_back.Finish();
  ASSERT_TRUE(result.ok);
  ASSERT_EQ(result.proofs.size(), 1u);
  EXPECT_EQ(result.proofs[0].crc, CrcOf(bytes));
  EXPECT_EQ(read_back.Sleeps(), 2);  // Finish woke it for the rest; it did not sleep again
}

}  // namespace
}  // namespace partiva
