// What a split does about everything else that may touch its set while it
// runs: a second run of the same name, a file put at one of its names, a
// source that changes under it. Each race is played out through the fault
// layer's hooks, at a chosen file call, without timing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "split/piece_naming.h"
#include "split/split_run.h"
#include "support/file_faults.h"
#include "testkit/recording_host.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

namespace fs = std::filesystem;
using testkit::ReadFile;
using testkit::RecordingHost;
using Names = std::vector<std::string>;

std::string Stamped(const std::string& message) { return std::string(RecordingHost::kStamp) + ": " + message; }

class SplitSetGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(Out());
    testkit::WriteFile(Source(), data_);
    // Times well in the past: a change made within the clock's tick of the
    // file's last one could otherwise leave its times as they were.
    const timespec long_ago[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ::utimensat(AT_FDCWD, Source().c_str(), long_ago, 0);
  }
  void TearDown() override { ClearFileFaults(); }

  std::string Source() const { return dir_.File("data.bin"); }
  std::string Out() const { return dir_.File("out"); }
  std::string Piece(int n) const { return PiecePath(Out(), Source(), n); }
  // Three whole pieces of 1024 bytes: a source that grows is not read past its
  // size at the start.
  SplitSettings Settings() const { return {Source(), Out(), 1024, 512}; }
  RunOutcome Split(RecordingHost& host, SplitSettings settings) {
    CancelFlag cancelled{false};
    return SplitFile(settings, host, cancelled);
  }

  testkit::TempDir dir_;
  const std::string data_ = testkit::RandomBytes(3072, 3);
};

// A second split of the same name into the same folder, started while the
// first writes its second piece, refuses at once and names the first; the
// first goes on and its set is whole and its own.
TEST_F(SplitSetGuardTest, ASecondSplitOfTheNameIsRefusedWhileTheFirstWrites) {
  const std::string other = dir_.File("other/data.bin");
  fs::create_directory(dir_.File("other"));
  testkit::WriteFile(other, testkit::RandomBytes(5000, 4));
  RecordingHost second_host;
  std::optional<RunOutcome> second;
  InjectFileHook({FileOp::Write, 1, ".0002", [&] { second = Split(second_host, {other, Out(), 1024, 512}); }});
  RecordingHost host;
  RunOutcome first = Split(host, Settings());

  ASSERT_TRUE(second.has_value());
  const std::string refusal = "The set 'data.bin' is being written by another run of Partiva (a split, process " +
                              std::to_string(::getpid()) + "): try again once it has ended.";
  EXPECT_EQ(second->error, refusal);
  EXPECT_FALSE(second->Reported());
  EXPECT_EQ(second_host.lines.back(), Stamped("ERROR: " + refusal));
  EXPECT_EQ(second_host.CountStartingWith("Reading"), 0);  // refused before any copy
  EXPECT_TRUE(first.Succeeded()) << host.lines.back();
  EXPECT_EQ(ReadFile(Piece(1)) + ReadFile(Piece(2)) + ReadFile(Piece(3)), data_);
  EXPECT_EQ(testkit::FileNames(Out()), (Names{"data.bin.0001", "data.bin.0002", "data.bin.0003", "data.bin.info"}));
}

// A file put at one of the split's names while the split ran is not
// replaced: the split fails at that name, takes back the names it had given,
// and the file stays as it was put there.
TEST_F(SplitSetGuardTest, AFilePutAtAFinalNameStopsTheNaming) {
  struct Case {
    const char* what;
    bool earlier_piece;  // an earlier split's piece 2 lies there from the start
  };
  for (const Case& c : {Case{"a new file at a free name", false}, Case{"an earlier piece replaced", true}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Out());
    fs::create_directory(Out());
    if (c.earlier_piece) testkit::WriteFile(Piece(2), "an earlier piece");
    InjectFileHook({FileOp::Rename, 1, "/data.bin.0002", [&] {
                      fs::remove(Piece(2));
                      testkit::WriteFile(Piece(2), "the user's own file");
                    }});
    RecordingHost host;
    RunOutcome outcome = Split(host, Settings());
    ClearFileFaults();

    EXPECT_FALSE(outcome.Succeeded());
    EXPECT_EQ(ReadFile(Piece(2)), "the user's own file");
    EXPECT_EQ(testkit::FileNames(Out()), Names{"data.bin.0002"});  // what the split named is removed again
    EXPECT_EQ(host.CountStartingWith("Removed what the split had named where no file stood before: data.bin.0001, "
                                     "data.bin.info"),
              1);
    EXPECT_EQ(outcome.error, "'" + Piece(2) +
                                 "' is no longer the file this run found there: it was changed or "
                                 "replaced meanwhile, and is left as it is");
  }
}

// A source appended to, or written over in place, while it is split (or
// while its pieces are proven) gives a set of neither its old nor its new
// content: the split fails and leaves nothing.
TEST_F(SplitSetGuardTest, ASourceThatChangesUnderTheSplitFailsIt) {
  auto append = [&] { std::ofstream(Source(), std::ios::app) << std::string(1000, 'x'); };
  auto overwrite = [&] {
    std::fstream file(Source(), std::ios::in | std::ios::out | std::ios::binary);
    file << std::string(100, 'y');  // the same size, other bytes
  };
  struct Case {
    const char* what;
    FileHook hook;
    bool from_disk = false;
  };
  // With the proof from the disk, only the proof reads what the split wrote,
  // under its temporary names. (Counting flushes instead depends on whether
  // the pieces had settled on the clock, which varies from run to run.)
  const Case cases[] = {
      {"appended while piece 2 is written", {FileOp::Write, 1, ".0002", append}},
      {"written over while piece 2 is written", {FileOp::Write, 1, ".0002", overwrite}},
      {"written over while the pieces are proven", {FileOp::Read, 1, ".partiva-tmp", overwrite}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    InjectFileHook(c.hook);
    RecordingHost host;
    SplitSettings settings = Settings();
    settings.from_disk = c.from_disk;
    RunOutcome outcome = Split(host, settings);
    ClearFileFaults();

    EXPECT_FALSE(outcome.Succeeded());
    EXPECT_EQ(outcome.error, "The source changed while it was being split: '" + Source() +
                                 "' is not as it was when the split started.");
    EXPECT_EQ(host.CountStartingWith("Checksums and sizes match, but an error stopped the split"), 1);
    EXPECT_EQ(testkit::FileNames(Out()), Names{});
    fs::remove(Source());
  }
}

}  // namespace
}  // namespace partiva
