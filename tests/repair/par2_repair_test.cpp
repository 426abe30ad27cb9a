// Repair from the PAR2 files of a split: each kind of damage within the
// recovery share comes back byte for byte and leaves the good pieces as they
// were; damage beyond it, a cancel and a full disk change nothing at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>

#include "repair/repair_set.h"
#include "support/file_faults.h"
#include "testkit/recording_host.h"
#include "testkit/recovery_split.h"
#include "verify/verify_set.h"

namespace partiva {
namespace {

namespace fs = std::filesystem;
using testkit::RecordingHost;
using testkit::RecoverySplit;

constexpr int64_t kMiB = 1 << 20;
constexpr int64_t kSize = 5 * kMiB + 12345;  // six pieces of 1 MiB, the last short

// Every entry of the set's folder, hidden ones included: which file it is,
// its size and when it was last written.
using Snapshot = std::map<std::string, std::tuple<ino_t, int64_t, int64_t>>;
Snapshot Snap(const RecoverySplit& split) {
  Snapshot snap;
  for (const auto& entry : fs::directory_iterator(split.dir.File("set"))) {
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    snap[entry.path().filename().string()] = {info.st_ino, info.st_size,
                                              info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec};
  }
  return snap;
}

std::string LogText(const RecordingHost& host) {
  std::string text;
  for (const std::string& line : host.lines) text += line + "\n";
  return text;
}

RunOutcome Repair(const std::string& file, RecordingHost& host, CancelFlag* cancel = nullptr) {
  CancelFlag none{false};
  return RepairSet({file}, host, cancel ? *cancel : none);
}

bool Verifies(const RecoverySplit& split) {
  RecordingHost host;
  CancelFlag cancelled{false};
  return VerifySet({split.Manifest()}, host, cancelled).Succeeded();
}

void Truncate(const RecoverySplit& split, int number, int64_t length) {
  fs::resize_file(split.SetPath(split.Piece(number)), static_cast<uintmax_t>(length));
}

struct DamageCase {
  const char* what;
  std::function<void(const RecoverySplit&)> damage;
  std::vector<int> bad;  // the pieces it leaves bad
  bool repairable;
};

// A 30% share holds about 48 recovery slices of 32 KiB: one whole piece and a
// little more, not two.
const DamageCase kCases[] = {
    {"a missing piece", [](const RecoverySplit& s) { s.Remove(s.Piece(2)); }, {2}, true},
    {"flipped bytes in two pieces",
     [](const RecoverySplit& s) {
       s.Damage(s.Piece(1), 10);
       s.Damage(s.Piece(6), 12000);
     },
     {1, 6},
     true},
    {"a truncated piece", [](const RecoverySplit& s) { Truncate(s, 3, 700000); }, {3}, true},
    {"bytes appended to a piece", [](const RecoverySplit& s) { Truncate(s, 4, kMiB + 77); }, {4}, true},
    {"the short last piece missing and a flipped byte",
     [](const RecoverySplit& s) {
       s.Remove(s.Piece(6));
       s.Damage(s.Piece(5), kMiB - 1);
     },
     {5, 6},
     true},
    {"two pieces swapped",
     [](const RecoverySplit& s) {
       fs::rename(s.SetPath(s.Piece(1)), s.SetPath("swap"));
       fs::rename(s.SetPath(s.Piece(2)), s.SetPath(s.Piece(1)));
       fs::rename(s.SetPath("swap"), s.SetPath(s.Piece(2)));
     },
     {1, 2},
     true},
    {"two missing pieces",
     [](const RecoverySplit& s) {
       s.Remove(s.Piece(2));
       s.Remove(s.Piece(4));
     },
     {2, 4},
     false},
    {"a missing piece and a truncated one",
     [](const RecoverySplit& s) {
       s.Remove(s.Piece(1));
       Truncate(s, 2, 100);
     },
     {1, 2},
     false},
};

TEST(Par2RepairTest, EachDamageWithinTheShareComesBackAndBeyondItNothingChanges) {
  for (const DamageCase& c : kCases) {
    SCOPED_TRACE(c.what);
    RecoverySplit split(kSize, kMiB, 0, 11, 30);
    c.damage(split);
    const Snapshot before = Snap(split);
    RecordingHost host;
    const RunOutcome outcome = Repair(split.Manifest(), host);
    const Snapshot after = Snap(split);
    if (!c.repairable) {
      EXPECT_FALSE(outcome.Succeeded());
      EXPECT_EQ(host.CountStartingWith("not repairable: "), 1) << LogText(host);
      EXPECT_EQ(after, before);
      continue;
    }
    ASSERT_TRUE(outcome.Succeeded()) << LogText(host);
    for (int number = 1; number <= 6; ++number) {
      const std::string name = split.Piece(number);
      const int64_t from = (number - 1) * kMiB;
      EXPECT_EQ(testkit::ReadFile(split.SetPath(name)), split.data.substr(static_cast<size_t>(from), kMiB)) << name;
      if (std::find(c.bad.begin(), c.bad.end(), number) == c.bad.end()) {
        EXPECT_EQ(after.at(name), before.at(name)) << name << " was touched";
      }
    }
    EXPECT_EQ(after.size(), before.size() + std::count_if(c.bad.begin(), c.bad.end(), [&](int number) {
                              return !before.contains(split.Piece(number));
                            }));  // and no work folder left
    EXPECT_TRUE(Verifies(split));
  }
}

// Recovery pieces that cannot cover the damage leave it to the PAR2 files.
TEST(Par2RepairTest, PiecesTheRecoveryPiecesCannotRebuildComeFromThePar2Files) {
  RecoverySplit split(kSize, kMiB, 1, 11, 30);
  split.Damage(split.Piece(2), 5);
  split.Damage(split.Piece(3), 5);  // the same stripe: one recovery piece rebuilds one of them
  RecordingHost host;
  const RunOutcome outcome = Repair(split.SetPath(split.Piece(1)), host);
  ASSERT_TRUE(outcome.Succeeded()) << LogText(host);
  EXPECT_EQ(host.CountStartingWith("The recovery pieces cannot rebuild the set; its PAR2 files are tried"), 1)
      << LogText(host);
  EXPECT_EQ(testkit::ReadFile(split.SetPath(split.Piece(2))), split.data.substr(kMiB, kMiB));
  EXPECT_EQ(testkit::ReadFile(split.SetPath(split.Piece(3))), split.data.substr(2 * kMiB, kMiB));
  EXPECT_TRUE(Verifies(split));
}

// A cancel at each step of the repair, and a disk that fills while a rebuilt
// piece is written: the set is as it was, and no work folder is left.
TEST(Par2RepairTest, ACancelOrAFullDiskLeavesTheSetAsItWas) {
  struct Case {
    const char* what;
    const char* cancel_at;  // the log line that Cancel is pressed at, or nothing for the full disk
  };
  const Case cases[] = {
      {"cancel while checking", "Checking the pieces against"},
      {"cancel after the rebuild", "Rebuilt "},
      {"cancel while reading back", "Reading the rebuilt pieces back"},
      {"a full disk", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecoverySplit split(kSize, kMiB, 0, 11, 30);
    split.Remove(split.Piece(2));
    split.Damage(split.Piece(5), 100);
    const Snapshot before = Snap(split);
    RecordingHost host;
    CancelFlag cancelled{false};
    if (c.cancel_at) {
      host.CancelAtMessage(&cancelled, c.cancel_at);
    } else {
      InjectFileFault({FileOp::Write, 2, "/orig.bin.0005", ENOSPC});
    }
    const RunOutcome outcome = Repair(split.Manifest(), host, &cancelled);
    ClearFileFaults();
    EXPECT_FALSE(outcome.Succeeded()) << LogText(host);
    if (c.cancel_at) {
      EXPECT_TRUE(outcome.Cancelled()) << LogText(host);
    } else {
      ASSERT_TRUE(outcome.error) << LogText(host);
      EXPECT_NE(outcome.error->find("No space left on device"), std::string::npos) << *outcome.error;
    }
    EXPECT_EQ(Snap(split), before);
  }
}

}  // namespace
}  // namespace partiva
