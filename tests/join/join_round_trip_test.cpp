// Pieces made by other tools join back byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "join/join_page.h"
#include "join/join_run.h"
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
  JoinPageView page = ComputeJoinPage(chosen, out, '.');
  EXPECT_TRUE(page.join_enabled);
  testkit::RecordingHost host;
  CancelFlag cancelled{false};
  return JoinFiles({chosen, out, page.files, buffer_size}, host, cancelled);
}

TEST(JoinRoundTrip, PiecesFromCoreutilsSplit) {
  testkit::TempDir dir;
  const std::string original = testkit::RandomBytes(250001, 42);
  WriteFile(dir.File("data.bin"), original);
  auto split = testkit::RunProgram("/usr/bin/split", {"-b", "100000", "-d", "-a", "4", "--numeric-suffixes=1",
                                                      dir.File("data.bin"), dir.File("data.bin.")});
  ASSERT_EQ(split.exit_status, 0) << split.err;

  RunOutcome outcome = JoinSet(dir.File("data.bin.0002"), dir.File("out/"), 65536);  // pieces end inside blocks
  EXPECT_TRUE(outcome.succeeded);
  EXPECT_EQ(ReadFile(dir.File("out/data.bin")), original);
}

TEST(JoinRoundTrip, PiecesNumberedWithThreeDigits) {
  testkit::TempDir dir;
  const std::string original = testkit::RandomBytes(70000, 7);
  for (int i = 0; i < 7; ++i) {
    WriteFile(dir.File("archive.zip.00" + std::to_string(i + 1)), original.substr(i * 10000, 10000));
  }
  RunOutcome outcome = JoinSet(dir.File("archive.zip.001"), dir.File("out/"), 3000);
  EXPECT_TRUE(outcome.succeeded);
  EXPECT_EQ(ReadFile(dir.File("out/archive.zip")), original);
}

}  // namespace
}  // namespace partiva
