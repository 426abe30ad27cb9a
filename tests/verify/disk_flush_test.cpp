#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "join/join_run.h"
#include "split/split_run.h"
#include "support/file_faults.h"
#include "testkit/recording_host.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::RecordingHost;

// A device that does not confirm the flush: the run is no success, and its
// error line says which folder's files were not confirmed.
TEST(DiskFlushTest, AnUnconfirmedFlushFailsTheRun) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.File("a.bin"), testkit::RandomBytes(2500, 3));
  std::filesystem::create_directory(dir.File("out"));
  CancelFlag cancelled{false};
  RecordingHost first_host;
  ASSERT_TRUE(SplitFile({dir.File("a.bin"), dir.Path(), 1000, 4096}, first_host, cancelled).Succeeded());
  for (bool from_disk : {false, true}) {
    InjectFileFault({FileOp::Sync, 1, "", 5, 0, true});
    RecordingHost split_host;
    SplitSettings split_settings{dir.File("a.bin"), dir.Path(), 1000, 4096, true, from_disk};
    split_settings.kept_work = KeptWork::kDiscard;  // the first round keeps its pieces for a resume
    RunOutcome split = SplitFile(split_settings, split_host, cancelled);
    ClearFileFaults();
    EXPECT_FALSE(split.Succeeded()) << from_disk;
    EXPECT_EQ(split_host.CountStartingWith("Checksums and sizes match, split SUCCESSFUL!"), 0) << from_disk;
    EXPECT_EQ(split_host.CountStartingWith("ERROR: error flushing the files in '"), 1) << from_disk;
    EXPECT_FALSE(std::filesystem::exists(dir.File("a.bin.sfv"))) << "an SFV file only beside a proved set";

    InjectFileFault({FileOp::Sync, 1, "out/", 5, 0, true});
    RecordingHost join_host;
    JoinSettings settings{dir.File("a.bin.0001"),
                          dir.File("out"),
                          {dir.File("a.bin.0001"), dir.File("a.bin.0002"), dir.File("a.bin.0003")}};
    settings.from_disk = from_disk;
    settings.kept_work = KeptWork::kDiscard;  // the first round keeps its output for a resume
    RunOutcome join = JoinFiles(settings, join_host, cancelled);
    ClearFileFaults();
    EXPECT_FALSE(join.Succeeded()) << from_disk;
    EXPECT_FALSE(std::filesystem::exists(dir.File("out/a.bin"))) << from_disk;
    EXPECT_EQ(join_host.CountStartingWith("ERROR: error flushing the files in '" + dir.File("out/") + "'"), 1)
        << from_disk;
  }
}

}  // namespace
}  // namespace partiva
