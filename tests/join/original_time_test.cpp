// The joined file takes the original's modification time, as the split's
// manifest records it; without that record it keeps the time of the join.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "join/join_page.h"
#include "join/join_run.h"
#include "set/manifest_reader.h"
#include "split/split_run.h"
#include "support/file_faults.h"
#include "testkit/recording_host.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::ReadFile;
using testkit::WriteFile;

constexpr int64_t kNewYear2020 = 1577836800;  // 2020-01-01T00:00:00Z

void SetTime(const std::string& path, int64_t seconds, long nanoseconds) {
  const timespec times[2] = {{static_cast<std::time_t>(seconds), 0}, {static_cast<std::time_t>(seconds), nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

int64_t ModifiedSeconds(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mtim.tv_sec;
}

class OriginalTimeTest : public ::testing::Test {
 protected:
  void TearDown() override { ClearFileFaults(); }
  void SetUp() override {
    WriteFile(dir_.File("photo.raw"), data_);
    SetTime(dir_.File("photo.raw"), kNewYear2020, 600'000'000);  // the fraction is not recorded
    std::filesystem::create_directory(dir_.File("pieces"));
    std::filesystem::create_directory(dir_.File("out"));
  }

  void Split(int32_t recovery_pieces = 0) {
    SplitSettings settings{dir_.File("photo.raw"), dir_.File("pieces/"), 10000, 4096};
    settings.recovery_pieces = recovery_pieces;
    testkit::RecordingHost host;
    ASSERT_TRUE(SplitFile(settings, host, cancelled_).Succeeded());
  }

  RunOutcome Join() {
    const std::string chosen = dir_.File("pieces/photo.raw.0001");
    JoinPageView page = ComputeJoinPage(chosen, dir_.File("out/"), '.');
    JoinSettings settings{chosen, dir_.File("out/"), page.files, 4096, page.set};
    host_ = std::make_unique<testkit::RecordingHost>();
    return JoinFiles(settings, *host_, cancelled_);
  }

  std::string Joined() const { return dir_.File("out/photo.raw"); }

  testkit::TempDir dir_;
  std::unique_ptr<testkit::RecordingHost> host_;
  const std::string data_ = testkit::RandomBytes(35000, 5);
  CancelFlag cancelled_{false};
};

// The line stands between "Target CRC32:" and the empty line, in UTC to the
// second, and the join gives the time back: from the pieces as they are,
// and from pieces rebuilt out of the recovery pieces.
TEST_F(OriginalTimeTest, ARoundTripKeepsTheOriginalsTime) {
  for (bool rebuilt : {false, true}) {
    SCOPED_TRACE(rebuilt ? "a piece rebuilt" : "the pieces as they are");
    Split(rebuilt ? 1 : 0);
    const std::string manifest = ReadFile(dir_.File("pieces/photo.raw.info"));
    const size_t target_crc = manifest.find("Target CRC32: ");
    ASSERT_NE(target_crc, std::string::npos);
    const std::string after = "Original Modified: 2020-01-01T00:00:00Z\r\n\r\nFile List:\r\n";
    EXPECT_EQ(manifest.substr(manifest.find("\r\n", target_crc) + 2, after.size()), after);
    EXPECT_EQ(ReadManifest(dir_.File("pieces/photo.raw.info")).original_modified, kNewYear2020);
    if (rebuilt) std::filesystem::remove(dir_.File("pieces/photo.raw.0002"));

    RunOutcome outcome = Join();
    ASSERT_TRUE(outcome.Succeeded()) << (outcome.error ? *outcome.error : outcome.verdict);
    EXPECT_EQ(ReadFile(Joined()), data_);
    EXPECT_EQ(ModifiedSeconds(Joined()), kNewYear2020);
    std::filesystem::remove(Joined());
  }
}

// A manifest written before the time was recorded, and one whose time line
// is not a time: the join succeeds and the file has the time of its making.
TEST_F(OriginalTimeTest, WithoutATimeTheJoinedFileKeepsItsOwn) {
  Split();
  const std::string info = dir_.File("pieces/photo.raw.info");
  const std::string written = ReadFile(info);
  const size_t line = written.find("Original Modified: ");
  ASSERT_NE(line, std::string::npos);
  const size_t line_end = written.find("\r\n", line) + 2;
  const std::string without = written.substr(0, line) + written.substr(line_end);
  const std::string unreadable =
      written.substr(0, line) + "Original Modified: 2020-13-01T00:00:00Z\r\n" + written.substr(line_end);
  for (const std::string& text : {without, unreadable}) {
    WriteFile(info, text);
    const std::time_t before = std::time(nullptr);
    RunOutcome outcome = Join();
    ASSERT_TRUE(outcome.Succeeded()) << (outcome.error ? *outcome.error : outcome.verdict);
    EXPECT_EQ(ReadFile(Joined()), data_);
    EXPECT_GE(ModifiedSeconds(Joined()), before - 1);
    std::filesystem::remove(Joined());
  }
}

// A time that cannot be set fails the join before the file takes its name:
// no joined file with the wrong time, and the reason in the error line.
TEST_F(OriginalTimeTest, ATimeThatCannotBeSetFailsTheJoin) {
  Split();
  // The first open of the output is its read-back during the copy; the
  // second is the one that gives it its time.
  InjectFileFault({FileOp::Open, 2, "out/photo.raw"});
  RunOutcome outcome = Join();
  EXPECT_FALSE(outcome.Succeeded());
  EXPECT_EQ(outcome.verdict, "The joined file could not take the original's time, join FAILED!");
  EXPECT_NE(host_->lines.back().find("ERROR: cannot open"), std::string::npos) << host_->lines.back();
  EXPECT_FALSE(std::filesystem::exists(Joined()));
  EXPECT_EQ(testkit::FinalNames(dir_.File("out")), std::vector<std::string>{});
}

}  // namespace
}  // namespace partiva
