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
TEST(SplitRecovery, ARecoveryPieceThatCannotBeWrittenFailsTheSplitAndLeavesNothing) {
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
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(host.CountStartingWith("The recovery pieces could not be written, split FAILED!"), 1);
    EXPECT_EQ(testkit::FileNames(dir.Path()), std::vector<std::string>{"a.bin"});
  }
}

}  // namespace
}  // namespace partiva
