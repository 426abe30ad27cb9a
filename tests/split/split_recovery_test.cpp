#include <gtest/gtest.h>

#include <cerrno>

#include "split/split_run.h"
#include "support/file_faults.h"
#include "testkit/recording_host.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::RecordingHost;

// A recovery piece that cannot be written fails the split, and the split
// leaves nothing behind: no piece, listing or recovery piece.
TEST(SplitRecoveryTest, ARecoveryPieceThatCannotBeWrittenFailsTheSplitAndLeavesNothing) {
  struct Case {
    const char* what;
    FileFault fault;
  };
  const Case cases[] = {
      {"the disk is full", {FileOp::Write, 1, ".rec02", ENOSPC, 0, false}},
      {"a short write", {FileOp::Write, 2, ".rec01", 0, 1000, false}},
      {"it cannot be created", {FileOp::Create, 1, ".rec01", EIO, 0, false}},
      // Made, then opened by both encoding threads, then once more for the header.
      {"its header cannot be written", {FileOp::Create, 4, ".rec01", EIO, 0, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::TempDir dir;
    testkit::WriteFile(dir.File("a.bin"), testkit::RandomBytes(5 << 20, 3));
    InjectFileFault(c.fault);
    SplitSettings settings;
    settings.source = dir.File("a.bin");
    settings.target = dir.Path();
    settings.split_size = 2 << 20;
    settings.recovery_pieces = 2;
    RecordingHost host;
    CancelFlag cancelled{false};
    RunOutcome outcome = SplitFile(settings, host, cancelled);
    ClearFileFaults();
    EXPECT_FALSE(outcome.Succeeded());
    EXPECT_EQ(host.CountStartingWith("The recovery pieces could not be written, split FAILED!"), 1);
    EXPECT_EQ(testkit::FinalNames(dir.Path()), std::vector<std::string>{"a.bin"});
  }
}

// A later split leaves no recovery piece of an earlier one that it did not
// write itself: a join would take it for a damaged one of this split. A file
// that only has such a name is the user's and stays.
TEST(SplitRecoveryTest, RecoveryPiecesOfAnEarlierSplitAreRemovedOnlyWhenTheyAreOurs) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.File("a.bin"), testkit::RandomBytes(3 << 20, 4));
  testkit::WriteFile(dir.File("a.bin.rec05"), "the user's own notes");
  SplitSettings settings;
  settings.source = dir.File("a.bin");
  settings.target = dir.Path();
  settings.split_size = 1 << 20;
  CancelFlag cancelled{false};
  for (int recovery : {3, 1}) {
    settings.recovery_pieces = recovery;
    RecordingHost host;
    ASSERT_TRUE(SplitFile(settings, host, cancelled).Succeeded());
    EXPECT_EQ(host.CountStartingWith("Removed recovery pieces of an earlier split of a.bin: a.bin.rec02, a.bin.rec03"),
              recovery == 1 ? 1 : 0);
  }
  EXPECT_EQ(testkit::FileNames(dir.Path()), (std::vector<std::string>{"a.bin", "a.bin.0001", "a.bin.0002", "a.bin.0003",
                                                                      "a.bin.info", "a.bin.rec01", "a.bin.rec05"}));
}

}  // namespace
}  // namespace partiva
