// A repair writes a set as a split does: under the set's lock, onto the
// files its scan saw and no others, with the set's permission bits, and it
// clears the work folders that killed runs left. Races are played out
// through the fault layer's hooks, at a chosen file call.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "repair/repair_set.h"
#include "split/split_run.h"
#include "support/file_faults.h"
#include "support/work_folder_layout.h"
#include "testkit/recording_host.h"
#include "testkit/recovery_split.h"

namespace partiva {
namespace {

namespace fs = std::filesystem;
using testkit::RecordingHost;
using testkit::RecoverySplit;

constexpr int64_t kMiB = 1 << 20;

std::string LogText(const RecordingHost& host) {
  std::string text;
  for (const std::string& line : host.lines) text += line + "\n";
  return text;
}

std::string ProcessText(const char* run) {
  return "(a " + std::string(run) + ", process " + std::to_string(::getpid()) + ")";
}

RunOutcome Repair(const RecoverySplit& split, RecordingHost& host) {
  CancelFlag cancelled{false};
  return RepairSet({split.Manifest()}, host, cancelled);
}

// A split of another file of the set's name into the set's folder.
RunOutcome SplitAnotherOrigBin(const RecoverySplit& split, RecordingHost& host) {
  fs::create_directories(split.dir.File("other"));
  const std::string other = split.dir.File("other/orig.bin");
  testkit::WriteFile(other, testkit::RandomBytes(3 * kMiB, 9));
  CancelFlag cancelled{false};
  return SplitFile({other, split.dir.File("set"), 2 * kMiB}, host, cancelled);
}

// Whichever of a repair and a split of the same set starts second refuses at
// once, naming the first, and the first ends as if alone.
TEST(RepairDisciplineTest, ARepairAndASplitOfTheSetNeverInterleave) {
  for (const bool repair_first : {true, false}) {
    SCOPED_TRACE(repair_first ? "a split while the repair reads" : "a repair while the split writes");
    RecoverySplit split(5 * kMiB, 2 * kMiB, 1);
    split.Remove(split.Piece(2));
    RecordingHost first_host, second_host;
    std::optional<RunOutcome> second;
    RunOutcome first;
    if (repair_first) {
      InjectFileHook({FileOp::Read, 1, "/orig.bin.0001", [&] { second = SplitAnotherOrigBin(split, second_host); }});
      first = Repair(split, first_host);
    } else {
      InjectFileHook({FileOp::Write, 1, "/orig.bin.0001", [&] { second = Repair(split, second_host); }});
      first = SplitAnotherOrigBin(split, first_host);
    }
    ClearFileFaults();

    ASSERT_TRUE(second.has_value());
    ASSERT_TRUE(second->error);
    EXPECT_EQ(*second->error, "The set 'orig.bin' is being written by another run of Partiva " +
                                  ProcessText(repair_first ? "repair" : "split") + ": try again once it has ended.");
    EXPECT_FALSE(second->Succeeded());
    EXPECT_TRUE(first.Succeeded()) << LogText(first_host);
    if (repair_first) {
      EXPECT_EQ(testkit::ReadFile(split.SetPath(split.Piece(2))), split.data.substr(2 * kMiB, 2 * kMiB));
    } else {
      EXPECT_EQ(testkit::ReadFile(split.SetPath(split.Piece(1))),
                testkit::ReadFile(split.dir.File("other/orig.bin")).substr(0, 2 * kMiB));
    }
  }
}

// A repair that cannot put a rebuilt piece in place (another file was put at
// its name since the scan, or the rename fails) takes back the pieces it had
// already put in place, and says so: the set is as it was before the repair.
TEST(RepairDisciplineTest, ARepairThatStopsWhileReplacingTakesBackWhatItReplaced) {
  struct Case {
    const char* what;
    std::function<void(const RecoverySplit&)> inject;
    std::string error_start;
  };
  // clang-format off
  const Case cases[] = {
      {"another file put at a piece's name",
       [](const RecoverySplit& s) {
         InjectFileHook({FileOp::Rename, 1, "/orig.bin.rec02",
                         [&s] { testkit::WriteFile(s.SetPath(s.Recovery(2)), "the user's own file"); }});
       },
       "'"},
      {"a rename that fails", [](const RecoverySplit&) { InjectFileFault({FileOp::Rename, 1, "/orig.bin.rec02", EISDIR}); },
       "cannot put the new file in place of"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecoverySplit split(5 * kMiB, 2 * kMiB, 2);
    split.Remove(split.Piece(1));
    split.Remove(split.Recovery(2));
    c.inject(split);
    RecordingHost host;
    RunOutcome outcome = Repair(split, host);
    ClearFileFaults();

    EXPECT_FALSE(outcome.Succeeded());
    ASSERT_TRUE(outcome.error);
    EXPECT_TRUE(outcome.error->starts_with(c.error_start)) << *outcome.error;
    EXPECT_EQ(host.CountStartingWith("Removed what the repair had named where no file stood before: orig.bin.0001"), 1)
        << LogText(host);
    EXPECT_FALSE(fs::exists(split.SetPath(split.Piece(1))));
    if (c.error_start == "'") {
      EXPECT_EQ(testkit::ReadFile(split.SetPath(split.Recovery(2))), "the user's own file");
    } else {
      EXPECT_FALSE(fs::exists(split.SetPath(split.Recovery(2))));
    }
  }
}

// A set kept private stays private: rebuilt pieces, missing or damaged ones,
// come back with the set's permission bits.
TEST(RepairDisciplineTest, RebuiltPiecesTakeTheSetsPermissionBits) {
  RecoverySplit split(5 * kMiB, 2 * kMiB, 2);
  for (const std::string& name : testkit::FileNames(split.dir.File("set"))) {
    fs::permissions(split.SetPath(name), fs::perms::owner_read | fs::perms::owner_write);
  }
  split.Remove(split.Piece(2));
  split.Damage(split.Piece(3), 5);
  RecordingHost host;
  ASSERT_TRUE(Repair(split, host).Succeeded()) << LogText(host);
  for (const std::string& name : {split.Piece(2), split.Piece(3)}) {
    struct stat info {};
    ASSERT_EQ(::stat(split.SetPath(name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
  }
}

// A work folder that a killed run left beside the set goes with the next
// repair; one that holds a file of the user's stays, and the log says so.
TEST(RepairDisciplineTest, ARepairClearsDeadWorkFoldersButNoFileOfTheUsers) {
  RecoverySplit split(3 * kMiB, 2 * kMiB, 1);
  split.Remove(split.Piece(1));
  // No run holds their markers' locks: the runs that made them are gone.
  auto dead_folder = [&](const std::string& name, const std::string& file) {
    fs::create_directory(split.SetPath(name));
    testkit::WriteFile(split.SetPath(name + "/marker"), WorkMarkerText({"orig.bin"}, 1, "repair"));
    testkit::WriteFile(split.SetPath(name + "/" + file), "some bytes");
  };
  dead_folder(".partiva-work.killed", WorkTemporaryName("orig.bin.0001", 1));
  dead_folder(".partiva-work.mine", ".my.1.partiva-tmp");
  RecordingHost host;
  ASSERT_TRUE(Repair(split, host).Succeeded()) << LogText(host);
  EXPECT_FALSE(fs::exists(split.SetPath(".partiva-work.killed")));
  EXPECT_EQ(testkit::ReadFile(split.SetPath(".partiva-work.mine/.my.1.partiva-tmp")), "some bytes");
  EXPECT_EQ(host.CountStartingWith("Left the work folder '" + split.SetPath(".partiva-work.mine") +
                                   "' of a run of Partiva that ended early: '.my.1.partiva-tmp' in it is not one "
                                   "of that run's files."),
            1)
      << LogText(host);
}

}  // namespace
}  // namespace partiva
