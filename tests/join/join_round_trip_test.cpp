// Pieces made by other tools join back byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "join/join_page.h"
#include "join/join_run.h"
#include "split/split_run.h"
#include "testkit/recording_host.h"
#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::ReadFile;
using testkit::WriteFile;

// Joins the set of chosen into out/ the way the page would start it.
RunOutcome JoinSet(const std::string& chosen, const std::string& out, int32_t buffer_size) {
  std::filesystem::create_directory(out);
  // The piece list comes from the page, so these tests cover finding the set from one chosen piece
  // as well as joining it.
  JoinPageView page = ComputeJoinPage(chosen, out, '.');
  // An ASSERT macro returns without a value and would not compile in a function that returns a
  // RunOutcome.
  EXPECT_TRUE(page.join_enabled);
  testkit::RecordingHost host;
  CancelFlag cancelled{false};
  return JoinFiles({chosen, out, page.files, buffer_size}, host, cancelled);
}

TEST(JoinRoundTripTest, PiecesFromCoreutilsSplit) {
  testkit::TempDir dir;
  const std::string original = testkit::RandomBytes(250001, 42);
  WriteFile(dir.File("data.bin"), original);
  // Numbering has to start at 1, as split counts from 0 by default. The 250,001 bytes become .0001
  // and .0002 with 100,000 each and .0003 with 50,001.
  auto split = testkit::RunProgram("/usr/bin/split", {"-b", "100000", "-d", "-a", "4", "--numeric-suffixes=1",
                                                      dir.File("data.bin"), dir.File("data.bin.")});
  ASSERT_EQ(split.exit_status, 0) << split.err;

  // The second piece is chosen on purpose: the join must still begin with the first.
  RunOutcome outcome = JoinSet(dir.File("data.bin.0002"), dir.File("out/"), 65536);  // pieces end inside blocks
  EXPECT_TRUE(outcome.Succeeded());
  EXPECT_EQ(ReadFile(dir.File("out/data.bin")), original);
}

TEST(JoinRoundTripTest, PiecesNumberedWithThreeDigits) {
  testkit::TempDir dir;
  const std::string original = testkit::RandomBytes(70000, 7);
  for (int i = 0; i < 7; ++i) {
    // The fixed "00" gives three digits only up to nine pieces; here they run from .001 to .007.
    WriteFile(dir.File("archive.zip.00" + std::to_string(i + 1)), original.substr(i * 10000, 10000));
  }
  // Each piece of 10,000 bytes takes three full blocks of 3,000 and one of 1,000.
  RunOutcome outcome = JoinSet(dir.File("archive.zip.001"), dir.File("out/"), 3000);
  EXPECT_TRUE(outcome.Succeeded());
  EXPECT_EQ(ReadFile(dir.File("out/archive.zip")), original);
}

TEST(JoinRoundTripTest, PiecesFromPartivasOwnSplit) {
  testkit::TempDir dir;
  const std::string original = testkit::RandomBytes(300001, 11);
  WriteFile(dir.File("photo.raw"), original);
  std::filesystem::create_directory(dir.File("pieces"));
  testkit::RecordingHost split_host;
  CancelFlag cancelled{false};
  RunOutcome split = SplitFile({dir.File("photo.raw"), dir.File("pieces/"), 100000, 65536}, split_host, cancelled);
  ASSERT_TRUE(split.Succeeded());

  // The manifest beside the pieces is no piece; the source checksum of both
  // runs is the CRC of the original.
  std::filesystem::create_directory(dir.File("out"));
  JoinPageView page = ComputeJoinPage(dir.File("pieces/photo.raw.0003"), dir.File("out/"), '.');
  // 300,001 bytes at 100,000 each make four pieces, the last a single byte.
  EXPECT_EQ(page.count_label, "4");
  ASSERT_TRUE(page.join_enabled);
  testkit::RecordingHost join_host;
  // The block size differs from the 65,536 of the split, so the result cannot depend on both runs
  // using the same blocks.
  RunOutcome join = JoinFiles({page.files[2], dir.File("out/"), page.files, 4096}, join_host, cancelled);
  EXPECT_TRUE(join.Succeeded());
  EXPECT_EQ(ReadFile(dir.File("out/photo.raw")), original);
  int shared_checksums = 0;
  for (const auto& line : join_host.lines) {
    if (line.find("Source Checksum: ") == std::string::npos) continue;
    // Whole lines are compared, time stamp included, which works because RecordingHost stamps with
    // a constant. Each equal pair adds 1, so a total of 1 means both runs logged the same
    // checksum, once each.
    for (const auto& split_line : split_host.lines) shared_checksums += split_line == line;
  }
  EXPECT_EQ(shared_checksums, 1);
}

}  // namespace
}  // namespace partiva
