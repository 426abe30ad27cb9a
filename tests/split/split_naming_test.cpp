// A split whose files cannot all take their names never costs the set it
// would replace: a folder at one of its names refuses the run before the copy
// (a stream cannot be read twice), and a name that fails only while the files
// are named puts the earlier set back byte for byte, the log saying what went
// back. A run killed while naming leaves its journal, and the next run in the
// folder puts the kept files back before it removes anything.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "split/split_run.h"
#include "support/file_faults.h"
#include "support/naming_journal.h"
#include "support/work_folder_layout.h"
#include "testkit/recording_host.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

namespace fs = std::filesystem;
using testkit::RecordingHost;
using Folder = std::map<std::string, std::string>;  // every file's name and bytes

constexpr int64_t kPieceSize = 100000;

class SplitNamingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(Out());
    testkit::WriteFile(dir_.File("b.tar"), data_);
    // The earlier set: split from a stream, so that it is the only copy.
    ASSERT_TRUE(SplitStream(Settings(), host_).Succeeded()) << Log(host_);
    earlier_ = Contents();
    ASSERT_EQ(earlier_.size(), 5u);  // three pieces, the manifest, the SFV file
  }
  void TearDown() override { ClearFileFaults(); }

  std::string Out() const { return dir_.File("out"); }
  std::string At(const std::string& name) const { return Out() + "/" + name; }
  SplitSettings Settings() const {
    SplitSettings settings{"b.tar", Out(), kPieceSize, kPieceSize};
    settings.write_sfv = true;
    return settings;
  }
  // The same split again, now with recovery pieces and PAR2 files.
  SplitSettings Richer() const {
    SplitSettings settings = Settings();
    settings.recovery_pieces = 1;
    settings.par2_percent = 10;
    return settings;
  }
  // Splits b.tar read as a stream: its length shows only at its end.
  RunOutcome SplitStream(SplitSettings settings, RecordingHost& host) {
    const int handle = ::open(dir_.File("b.tar").c_str(), O_RDONLY | O_CLOEXEC);
    settings.source_stream = handle;
    CancelFlag cancelled{false};
    RunOutcome outcome = SplitFile(settings, host, cancelled);
    ::close(handle);
    return outcome;
  }
  // The files of the output folder; a folder made there counts as "<folder>".
  Folder Contents() const {
    Folder found;
    for (const auto& entry : fs::directory_iterator(Out())) {
      const std::string name = entry.path().filename().string();
      found[name] = entry.is_directory() ? "<folder>" : testkit::ReadFile(entry.path().string());
    }
    return found;
  }
  static std::string Log(const RecordingHost& host) {
    std::string text;
    for (const std::string& line : host.lines) text += line + "\n";
    return text;
  }

  testkit::TempDir dir_;
  const std::string data_ = testkit::RandomBytes(3 * kPieceSize, 30);
  RecordingHost host_;
  Folder earlier_;
};

// A folder at any name the run may write refuses it before a byte is read:
// at a name the earlier set holds (its file moved away for the case), or at
// one only this run would write.
TEST_F(SplitNamingTest, AFolderAtAnOutputNameRefusesTheRunBeforeTheCopy) {
  for (const char* name :
       {"b.tar.0002", "b.tar.info", "b.tar.sfv", "b.tar.0004", "b.tar.rec01", "b.tar.vol0+1.par2", "b.tar.par2"}) {
    SCOPED_TRACE(name);
    Folder expected = earlier_;
    if (expected.erase(name) == 1) fs::rename(At(name), dir_.File("moved away"));
    fs::create_directory(At(name));
    expected[name] = "<folder>";
    RecordingHost host;
    RunOutcome outcome = SplitStream(Richer(), host);
    EXPECT_FALSE(outcome.Succeeded());
    EXPECT_EQ(outcome.error, "'" + At(name) +
                                 "' is a folder, so no file of this run can take that name: move it "
                                 "away or choose another output folder.");
    EXPECT_EQ(host.CountStartingWith("Reading"), 0) << Log(host);
    EXPECT_TRUE(Contents() == expected);
    fs::remove(At(name));
    if (fs::exists(dir_.File("moved away"))) fs::rename(dir_.File("moved away"), At(name));
  }
}

// A name that fails only while the files take their names (a rename that
// fails, a folder made at a name after the checks) leaves the earlier set
// byte for byte, and the log names what was put back.
TEST_F(SplitNamingTest, ANameThatFailsWhileNamingPutsTheEarlierSetBack) {
  struct Case {
    const char* what;
    std::function<void()> inject;
    std::string put_back;  // the log's list, or "" when nothing had been replaced yet
  };
  const std::string all = "b.tar.0001, b.tar.0002, b.tar.0003, b.tar.info, b.tar.sfv";
  // clang-format off
  const Case cases[] = {
      {"the manifest's rename fails", [] { InjectFileFault({FileOp::Rename, 1, "/b.tar.info", EIO}); }, ""},
      {"the SFV file's rename fails", [] { InjectFileFault({FileOp::Rename, 1, "/b.tar.sfv", EIO}); }, "b.tar.info"},
      {"a piece's rename fails", [] { InjectFileFault({FileOp::Rename, 1, "/b.tar.0002", EIO}); },
       "b.tar.0001, b.tar.info, b.tar.sfv"},
      {"a recovery piece's rename fails", [] { InjectFileFault({FileOp::Rename, 1, "/b.tar.rec01", EIO}); }, all},
      {"a PAR2 volume's rename fails", [] { InjectFileFault({FileOp::Rename, 1, ".par2", ENOSPC}); }, all},
      {"a folder made at a recovery piece's name after the checks",
       [this] { InjectFileHook({FileOp::Rename, 1, "/b.tar.info", [this] { fs::create_directory(At("b.tar.rec01")); }}); },
       all},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.inject();
    RecordingHost host;
    RunOutcome outcome = SplitStream(Richer(), host);
    ClearFileFaults();

    EXPECT_FALSE(outcome.Succeeded());
    Folder now = Contents();
    now.erase("b.tar.rec01");  // the folder a case made
    EXPECT_TRUE(now == earlier_) << Log(host);
    if (!c.put_back.empty()) {
      EXPECT_EQ(host.CountStartingWith("Put back what the split had replaced: " + c.put_back), 1) << Log(host);
    } else {
      EXPECT_EQ(host.CountStartingWith("Put back"), 0) << Log(host);
    }
    fs::remove(At("b.tar.rec01"));
  }
}

// The work folder of a split killed while naming: the new manifest and piece
// 1 had taken their names (the earlier ones kept aside), a new piece 4 had a
// free name, piece 2's earlier file was kept aside and its new one not yet
// named; the marker's lock died with the run.
class KilledWhileNaming {
 public:
  explicit KilledWhileNaming(const std::string& out, bool done) : work_(out + "/.partiva-work.Killed") {
    fs::create_directory(work_);
    testkit::WriteFile(work_ + "/marker", WorkMarkerText({"b.tar"}, 999999, "split"));
    std::vector<NamingEntry> entries;
    for (const auto& [name, number] : {std::pair<std::string, long>{"b.tar.info", 1}, {"b.tar.0001", 3}}) {
      fs::create_hard_link(out + "/" + name, work_ + "/" + KeptFileName(name, number));
      fs::remove(out + "/" + name);
      testkit::WriteFile(out + "/" + name, "the killed run's " + name);
      entries.push_back({name, Inode(out + "/" + name), number});
    }
    testkit::WriteFile(out + "/b.tar.0004", "the killed run's piece 4");
    entries.push_back({"b.tar.0004", Inode(out + "/b.tar.0004"), 0});
    const std::string temporary = work_ + "/" + WorkTemporaryName("b.tar.0002", 4);
    testkit::WriteFile(temporary, "the killed run's piece 2");
    fs::create_hard_link(out + "/b.tar.0002", work_ + "/" + KeptFileName("b.tar.0002", 4));
    entries.push_back({"b.tar.0002", Inode(temporary), 4});
    std::string text = NamingJournalText(entries);
    if (done) text += "done\n";
    testkit::WriteFile(work_ + "/journal", text);
  }
  const std::string& Path() const { return work_; }

 private:
  static uint64_t Inode(const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_ino;
  }
  std::string work_;
};

// Any later run in the folder (here the split of another file) puts the
// kept files back before it removes the dead work folder; a journal that
// says every name was taken only drops them.
TEST_F(SplitNamingTest, ARunKilledWhileNamingIsPutBackByTheNextRun) {
  testkit::WriteFile(dir_.File("other.bin"), "another file");
  for (bool done : {false, true}) {
    SCOPED_TRACE(done ? "killed after the last name" : "killed while naming");
    KilledWhileNaming killed(Out(), done);
    Folder left_by_the_kill = Contents();
    for (const char* name : {".partiva-work.Killed", "other.bin.0001", "other.bin.info"}) left_by_the_kill.erase(name);
    RecordingHost host;
    CancelFlag cancelled{false};
    ASSERT_TRUE(SplitFile({dir_.File("other.bin"), Out(), 1000, 1000}, host, cancelled).Succeeded()) << Log(host);

    EXPECT_FALSE(fs::exists(killed.Path()));
    Folder now = Contents();
    now.erase("other.bin.0001");
    now.erase("other.bin.info");
    if (done) {
      EXPECT_TRUE(now == left_by_the_kill) << Log(host);
      EXPECT_EQ(host.CountStartingWith("Put back"), 0);
    } else {
      EXPECT_TRUE(now == earlier_) << Log(host);
      EXPECT_EQ(host.CountStartingWith("Put back what a run of Partiva killed while naming its files had replaced: "
                                       "b.tar.info, b.tar.0001"),
                1)
          << Log(host);
    }
    // The next case starts from the earlier set again.
    for (const auto& [name, bytes] : earlier_) testkit::WriteFile(At(name), bytes);
    fs::remove(At("b.tar.0004"));
  }
}

}  // namespace
}  // namespace partiva
