/*
 * Checks the helpers that give a run its log header, buffer, progress percentage and elapsed time,
 * and that read a buffer size from text. The header goes to a recording host, whose whole log is
 * compared. AllocateBuffer changes the size it is given to the one it obtained, and throws
 * RunError when it gives up. The other helpers return values that are compared directly.
 */
#include <gtest/gtest.h>

#include "run/buffer_setting.h"
#include "run/run_report.h"
#include "support/crc32.h"
#include "support/file_faults.h"
#include "testkit/recording_host.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::RecordingHost;

TEST(RunReportTest, HeaderClearsTheLogAndShowsTheFigures) {
  RecordingHost host;
  host.lines = {"old line"};
  LogRunHeader(host, "/d/piece.0001", "/out/", "Join", 1024, 94371840);
  const std::vector<std::string> expected = {BannerLine(),
                                             "Mode: Join",
                                             "Source: /d/piece.0001",
                                             "Target: /out/",
                                             "Split Size: 1024 bytes",
                                             "Buffer Size: 94371840 bytes",
                                             ""};
  EXPECT_EQ(host.lines, expected);
  EXPECT_NE(BannerLine().find("Partiva"), std::string::npos);
  EXPECT_NE(BannerLine().find("Copyright"), std::string::npos);
}

TEST(RunReportTest, AllocateBufferShrinksByTenTimesTheWholeHundreds) {
  SetAllocationCeiling(90000000);
  int64_t size = 104857600;
  MemoryBlock block = AllocateBuffer(size);
  EXPECT_NE(block, nullptr);
  // Each step takes off ten times size / 100 in whole numbers: 94371840 / 100 is 943718, so
  // 9437180 goes, not an exact tenth. The first result under the ceiling of 90000000 is kept.
  EXPECT_EQ(size, 84934660);  // 104857600 -> 94371840 -> 84934660

  SetAllocationCeiling(240);
  size = 250;
  block = AllocateBuffer(size);
  // 250 has two whole hundreds, so 20 goes and 230 fits under 240.
  EXPECT_EQ(size, 230);

  // Below 100 bytes the request cannot shrink: give up instead of looping.
  SetAllocationCeiling(10);
  size = 250;
  // The size falls from 250 through 230, 210 and 190 down to 90, which has no whole hundred left
  // to take from.
  EXPECT_THROW(AllocateBuffer(size), RunError);
  ClearFileFaults();
  size = 0;
  EXPECT_THROW(AllocateBuffer(size), RunError);
}

TEST(RunReportTest, ProgressFormulaStaysInRange) {
  EXPECT_EQ(ProgressAfterRead(0, 1000, 1000), 50);
  EXPECT_EQ(ProgressPosition(1000, 1000), 100);
  EXPECT_EQ(ProgressAfterRead(0, 1, 1000), 0);                              // 1 div 2 is 0
  // Half the block counts once it is read: 1.5 of 4 GiB is 37.5, cut to 37.
  EXPECT_EQ(ProgressAfterRead(0, int64_t{3} << 30, int64_t{4} << 30), 37);  // a block over 2 GiB: a whole piece
  EXPECT_EQ(ProgressPosition(int64_t{3} << 40, int64_t{6} << 40), 50);      // no 64-bit overflow at TB sizes
  EXPECT_EQ(ProgressPosition(1500, 1000), 100);                             // the source grew
  EXPECT_EQ(ProgressPosition(10, 0), 100);
  EXPECT_EQ(ProgressPosition(0, 0), 0);
}

TEST(RunReportTest, ElapsedTimeText) {
  using std::chrono::milliseconds;
  // 187 whole seconds are 3 * 60 + 7; the remaining 999 ms are dropped.
  EXPECT_EQ(ElapsedTimeText(milliseconds(187999)), "Elapsed Time: 0hrs, 3mins, 7secs");
  EXPECT_EQ(ElapsedTimeText(milliseconds(25LL * 3600 * 1000)), "Elapsed Time: 25hrs, 0mins, 0secs");
  EXPECT_EQ(ElapsedTimeText(milliseconds(-5)), "Elapsed Time: 0hrs, 0mins, 0secs");
}

TEST(SettingsTest, BufferEntries) {
  const int32_t current = 50 * kBytesPerMb;
  EXPECT_EQ(MaxBufferSizeFromText("100", current), 100 * kBytesPerMb);
  EXPECT_EQ(MaxBufferSizeFromText("1", current), kBytesPerMb);
  EXPECT_EQ(MaxBufferSizeFromText("2047", current), 2047 * kBytesPerMb);
  // Text without a number returns the current value, while a number out of range returns nothing,
  // so a caller can tell the two apart.
  EXPECT_EQ(MaxBufferSizeFromText("abc", current), current);  // no number keeps the value
  EXPECT_EQ(MaxBufferSizeFromText("0", current), std::nullopt);
  EXPECT_EQ(MaxBufferSizeFromText("-5", current), std::nullopt);
  EXPECT_EQ(MaxBufferSizeFromText("2048", current), std::nullopt);
}

}  // namespace
}  // namespace partiva
