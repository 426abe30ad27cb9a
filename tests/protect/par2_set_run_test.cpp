// The run that writes PAR2 files for a set that exists: a cancel leaves
// nothing behind, and the files name the pieces and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "par2/par2_reader.h"
#include "protect/par2_set_run.h"
#include "testkit/recording_host.h"
#include "testkit/split_folder.h"

namespace partiva {
namespace {

using testkit::FileNames;
using testkit::RecordingHost;
using testkit::SplitFolder;

TEST(Par2SetRunTest, WritesFilesThatListEveryPieceByName) {
  SplitFolder folder;
  folder.Sfv();
  RecordingHost host;
  CancelFlag cancelled{false};
  const RunOutcome outcome = WritePar2ForSet({folder.Path("doc.bin.sfv"), 50}, host, cancelled);
  // Fatal, because the rest of the test reads the files this run should have written. The host's
  // last line tells why it failed.
  ASSERT_TRUE(outcome.Succeeded()) << host.lines.back();
  const Par2Reading reading = ReadPar2Files({folder.Path("doc.bin.par2")});
  ASSERT_TRUE(reading.set);
  std::vector<std::string> names;
  for (const Par2File& file : reading.set->files) names.push_back(file.name);
  // The order of files in the PAR2 set is not what is tested, so the names are sorted first.
  // Comparing whole lists also catches a missing, extra or repeated name.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, folder.names);
  EXPECT_TRUE(reading.creator.starts_with("Partiva ")) << reading.creator;
}

TEST(Par2SetRunTest, ACancelLeavesNothing) {
  SplitFolder folder;
  folder.Sfv();
  // Taken after the SFV is written, so the list holds the pieces and the SFV, and anything the run
  // leaves would show as an extra name.
  const std::vector<std::string> before = FileNames(folder.dir.Path());
  RecordingHost host;
  CancelFlag cancelled{false};
  // Must be set up before the run starts, since the flag is to be raised from within it.
  host.CancelAtMessage(&cancelled, "Making PAR2 files");
  const RunOutcome outcome = WritePar2ForSet({folder.Path("doc.bin.sfv"), 50}, host, cancelled);
  EXPECT_TRUE(outcome.Cancelled());
  EXPECT_EQ(FileNames(folder.dir.Path()), before);
}

}  // namespace
}  // namespace partiva
