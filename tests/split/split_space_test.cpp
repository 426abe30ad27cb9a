// The room a split or a join needs, reckoned before it writes: the estimate
// holds what a split really writes, a run that cannot fit refuses at once
// with what it needs and what there is, and a disk that fills during the
// run names the file once and the room to free.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "join/join_run.h"
#include "run/free_space.h"
#include "run/progress_text.h"
#include "set/piece_set.h"
#include "split/piece_naming.h"
#include "split/split_run.h"
#include "split/split_space.h"
#include "support/file_faults.h"
#include "testkit/recording_host.h"
#include "testkit/small_tmpfs.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::RecordingHost;
using testkit::SmallTmpfs;

constexpr int64_t kMiB = 1024 * 1024;

// The blocks the files of folder take, as the estimate counts them.
int64_t BytesIn(const std::string& folder) {
  int64_t bytes = 0;
  // Only the folder's own entries are counted, without going into subfolders. Each file is rounded
  // up separately, so many small files weigh more here than the sum of their sizes.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    bytes += RoundedToBlocks(static_cast<int64_t>(entry.file_size()), kFileSystemBlock);
  }
  return bytes;
}

// The whole log as one text, streamed into the assertions so that a failed run shows what it
// logged.
std::string Lines(const RecordingHost& host) {
  std::string text;
  for (const std::string& line : host.lines) text += line + "\n";
  return text;
}

class SplitSpaceTest : public ::testing::Test {
 protected:
  // The source lies in dir_, apart from the small file systems the tests mount, so it takes none
  // of their room. At 3 MiB it gives exactly three pieces of 1 MiB.
  void SetUp() override { testkit::WriteFile(Source(), testkit::RandomBytes(3 * kMiB)); }
  // A hook whose file call never came would otherwise still be set when the next test runs.
  void TearDown() override { ClearFileFaults(); }
  std::string Source() const { return dir_.File("data.bin"); }
  // The target gets a trailing slash, while the refusals expected below name the folder without
  // it.
  SplitSettings Settings(const std::string& target) const { return {Source(), target + "/", kMiB, kMiB}; }
  testkit::TempDir dir_;
};

// One set of split options to estimate and then really write; a 0 for recovery_pieces or
// par2_percent asks for none of them.
struct EstimateCase {
  const char* what;
  int64_t piece_size;
  int recovery_pieces;
  int par2_percent;
  bool sfv;
};

TEST_F(SplitSpaceTest, TheEstimateHoldsWhatTheSplitWrites) {
  const EstimateCase cases[] = {
      {"pieces and manifest", kMiB, 0, 0, false},
      {"small pieces and an SFV file", 100 * 1024, 0, 0, true},
      {"recovery pieces", kMiB, 2, 0, true},
      {"PAR2 files at 10%", kMiB, 0, 10, false},
      {"PAR2 files at 100% and recovery pieces", 700 * 1024, 1, 100, true},
  };
  for (const EstimateCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The index of the case, 0 for the first, gives each case a folder of its own; in a shared one
    // BytesIn would also count the files of earlier cases. c has to stay a reference into cases
    // for this subtraction to be valid.
    const std::string out = dir_.File(std::string("out-") + std::to_string(&c - cases));
    std::filesystem::create_directory(out);
    SplitSettings settings = Settings(out);
    settings.split_size = c.piece_size;
    settings.recovery_pieces = c.recovery_pieces;
    settings.par2_percent = c.par2_percent;
    settings.write_sfv = c.sfv;
    RecordingHost host;
    CancelFlag cancelled{false};
    ASSERT_TRUE(SplitFile(settings, host, cancelled).Succeeded()) << Lines(host);
    const int64_t written = BytesIn(out);
    const int64_t estimate = SplitBytesToWrite({3 * kMiB, c.piece_size, c.recovery_pieces, c.par2_percent, c.sfv, 8});
    EXPECT_GE(estimate, written);
    // The margin is a twentieth of what was written plus 64 blocks: for 3 MiB of pieces alone the
    // twentieth is 157286 bytes.
    EXPECT_LE(estimate, written + written / 20 + 64 * kFileSystemBlock);  // not so high that it refuses what fits
  }
}

TEST_F(SplitSpaceTest, ASplitThatCannotFitRefusesBeforeItWrites) {
  SmallTmpfs stick(kMiB);
  if (!stick.Mounted()) GTEST_SKIP() << testkit::kNoTmpfsMessage;
  RecordingHost host;
  CancelFlag cancelled{false};
  const RunOutcome outcome = SplitFile(Settings(stick.Path()), host, cancelled);
  ASSERT_TRUE(outcome.error.has_value()) << Lines(host);
  // Read after the run, yet it must match the figure in the message to the byte count checked
  // below. That holds only because the refused split left nothing on the file system.
  const int64_t free = FreeBytesIn(stick.Path()).value();
  EXPECT_EQ(*outcome.error, "The split needs 3.0 MB in " + stick.Path() + ", " + ByteAmountText(free) + " free");
  EXPECT_EQ(host.CountStartingWith("Reading"), 0);
  EXPECT_TRUE(testkit::FileNames(stick.Path()).empty());
  EXPECT_EQ(outcome.next_step.kind, NextStep::Kind::kFreeSpace);
  EXPECT_EQ(outcome.next_step.folder, stick.Path());
  // The room to free is the shortfall, not the whole need. The estimate also covers the manifest,
  // so it is a little over 3 MiB although the message rounds it to 3.0 MB.
  EXPECT_EQ(outcome.next_step.bytes, SplitBytesToWrite({3 * kMiB, kMiB, 0, 0, false, 8}) - free);
}

TEST_F(SplitSpaceTest, AJoinThatCannotFitRefusesBeforeItWrites) {
  const std::string pieces = dir_.File("pieces");
  std::filesystem::create_directory(pieces);
  RecordingHost split_host;
  CancelFlag cancelled{false};
  ASSERT_TRUE(SplitFile(Settings(pieces), split_host, cancelled).Succeeded());
  // The pieces stay in dir_, so these 2 MiB only have to take the joined file of 3 MiB, which they
  // cannot.
  SmallTmpfs stick(2 * kMiB);
  if (!stick.Mounted()) GTEST_SKIP() << testkit::kNoTmpfsMessage;
  JoinSettings settings;
  settings.source = PiecePath(pieces + "/", Source(), 1);
  settings.target = stick.Path() + "/";
  settings.max_buffer_size = kMiB;
  // Only piece 1 is chosen; the list of files to join comes from the set found through it.
  settings.set = ResolveChosenPiece(settings.source);
  settings.files = settings.set->Paths();
  RecordingHost host;
  const RunOutcome outcome = JoinFiles(settings, host, cancelled);
  ASSERT_TRUE(outcome.error.has_value()) << Lines(host);
  const int64_t free = FreeBytesIn(stick.Path()).value();
  EXPECT_EQ(*outcome.error, "The join needs 3.0 MB in " + stick.Path() + ", " + ByteAmountText(free) + " free");
  EXPECT_TRUE(testkit::FileNames(stick.Path()).empty());
  EXPECT_EQ(outcome.next_step.kind, NextStep::Kind::kFreeSpace);
  // The join's need is exactly the size of the joined file, with nothing added for listings as in
  // a split.
  EXPECT_EQ(outcome.next_step.bytes, 3 * kMiB - free);
}

// The room was there when the run began; something else took it while the
// PAR2 files were made.
TEST_F(SplitSpaceTest, ADiskThatFillsDuringTheRunNamesTheFileOnceAndTheRoomToFree) {
  // 8 MiB holds the 3 MiB of pieces and the 10% of PAR2 files, so the check at the start passes
  // and the failure has to come later.
  SmallTmpfs stick(8 * kMiB);
  if (!stick.Mounted()) GTEST_SKIP() << testkit::kNoTmpfsMessage;
  const std::string filler = stick.File("filler");
  // The first write to a .par2 file comes after the check at the start, so filling the file system
  // here takes away room the run had already counted on.
  InjectFileHook({FileOp::Write, 1, ".par2", [&] { testkit::FillFileSystem(filler); }});
  SplitSettings settings = Settings(stick.Path());
  settings.par2_percent = 10;
  RecordingHost host;
  CancelFlag cancelled{false};
  const RunOutcome outcome = SplitFile(settings, host, cancelled);
  ASSERT_TRUE(outcome.error.has_value()) << Lines(host);
  const std::string& error = *outcome.error;
  EXPECT_TRUE(error.starts_with(std::string(kShortWriteMessage) + " ('")) << error;
  EXPECT_TRUE(error.ends_with("': No space left on device)")) << error;
  // The 3 skips the space, bracket and quote after the message; the path then runs to the next
  // quote. From "… ('/x/a.par2': No space left on device)" this takes /x/a.par2.
  const std::string path = error.substr(std::string(kShortWriteMessage).size() + 3);
  const std::string file = path.substr(0, path.find('\''));
  // The first and the last place the path is found are the same only if it occurs once.
  EXPECT_EQ(error.find(file), error.rfind(file)) << "the file is named once: " << error;
  EXPECT_EQ(outcome.next_step.kind, NextStep::Kind::kFreeSpace);
  EXPECT_GT(outcome.next_step.bytes, 0);
  // No final name is taken; the proven pieces wait in the hidden work
  // folder for a resume once room is freed.
  std::vector<std::string> named;
  // Apart from the work folder, every name counts, so a piece already under its final name, such
  // as data.bin.0001, would show up beside the filler and fail the test.
  for (const std::string& name : testkit::FileNames(stick.Path())) {
    if (!name.starts_with(".partiva-work.")) named.push_back(name);
  }
  EXPECT_EQ(named, std::vector<std::string>{"filler"});
}

}  // namespace
}  // namespace partiva
