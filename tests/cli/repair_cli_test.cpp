/*
 * Runs partiva-cli's verify and repair on real recovery splits that the tests first break by
 * removing pieces and flipping data in others. Verify is run first, so its forecast can be held
 * against what repair then does. Snapshots of inode and write time, taken after the breaking and
 * again after the repair, show which files the repair touched; contents are compared by CRC.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "testkit/recovery_split.h"
#include "testkit/run_program.h"

namespace partiva {
namespace {

using testkit::RecoverySplit;
using testkit::RunProgram;

constexpr int64_t kMiB = 1 << 20;

// Which file each name of the set is, and when it was last written.
std::map<std::string, std::pair<ino_t, int64_t>> Stamps(const RecoverySplit& split) {
  std::map<std::string, std::pair<ino_t, int64_t>> stamps;
  for (const std::string& name : testkit::FileNames(split.dir.File("set"))) {
    struct stat info {};
    ::stat(split.SetPath(name).c_str(), &info);
    // A file replaced under its old name gets another inode, and one written in place gets a new
    // time, so the pair catches both.
    stamps[name] = {info.st_ino, info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec};
  }
  return stamps;
}

// What a failed verify concluded: the line just before its verdict and the
// elapsed time, which end its log; empty when the log does not end so.
std::string Conclusion(const std::string& out) {
  const std::vector<std::string> lines = testkit::OutputLines(out);
  const size_t n = lines.size();
  // The length test comes first because the indexes are unsigned: with fewer than three lines, n -
  // 3 would wrap around.
  if (n < 3 || lines[n - 1].find(": Elapsed Time: ") == std::string::npos ||
      lines[n - 2].find(": Set FAILED verification: ") == std::string::npos) {
    return "";
  }
  return lines[n - 3];
}

TEST(CliRepairTest, RebuildsOnlyTheBadPiecesAndVerifySaysSoFirst) {
  // Four pieces of 3 MiB, the last of 1 MiB; two recovery pieces.
  RecoverySplit split(10 * kMiB, 3 * kMiB, 2);
  // Read before the damage below, since split.data holds the original's bytes and not those of a
  // recovery piece.
  const std::string rec2 = testkit::ReadFile(split.SetPath(split.Recovery(2)));
  split.Remove(split.Piece(2));
  split.Damage(split.Piece(4), 1000);
  // Three files are now bad against two recovery pieces, yet no stripe has more than two bad:
  // piece 4 ends after 1 MiB, while this damage lies 2 MiB past the first 4096 bytes.
  split.Damage(split.Recovery(2), 4096 + 2 * kMiB + 5);
  const auto before = Stamps(split);

  auto verify = RunProgram(PARTIVA_CLI_PATH, {"verify", split.Manifest()});
  EXPECT_EQ(verify.exit_status, 1);
  EXPECT_NE(Conclusion(verify.out).find(": 2 damaged, 1 missing, repairable"), std::string::npos) << verify.out;

  auto repair = RunProgram(PARTIVA_CLI_PATH, {"repair", split.SetPath(split.Piece(1))});
  ASSERT_EQ(repair.exit_status, 0) << repair.out << repair.err;
  EXPECT_NE(repair.out.find(": orig.bin.0002: rebuilt whole, 3145728 bytes"), std::string::npos) << repair.out;
  // The damaged byte is 2101253; the range is the 1 MiB around it, from 4096 + 2 MiB up to 4096 +
  // 3 MiB - 1.
  EXPECT_NE(repair.out.find(": orig.bin.rec02: damaged, rebuilt bytes 2101248 to 3149823, the rest copied"),
            std::string::npos)
      << repair.out;
  const auto after = Stamps(split);
  EXPECT_EQ(after.size(), before.size() + 1);  // the missing piece, and no work folder
  for (const char* good : {"orig.bin.0001", "orig.bin.0003", "orig.bin.rec01", "orig.bin.info", "orig.bin.sfv"}) {
    EXPECT_EQ(after.at(good), before.at(good)) << good << " was touched";
  }
  for (int number : {2, 4}) {
    const std::string name = split.Piece(number);
    // Piece 2 was removed before the snapshot, so it has no earlier stamp to compare.
    if (before.contains(name)) {
      EXPECT_NE(after.at(name), before.at(name)) << name << " was not rewritten";
    }
    // Piece 4 starts at 9 MiB of 10, where substr stops at the end of the data and gives 1 MiB.
    const std::string original = split.data.substr((number - 1) * 3 * kMiB, 3 * kMiB);
    EXPECT_EQ(testkit::ZlibCrc(testkit::ReadFile(split.SetPath(name))), testkit::ZlibCrc(original)) << name;
  }
  EXPECT_EQ(testkit::ZlibCrc(testkit::ReadFile(split.SetPath(split.Recovery(2)))), testkit::ZlibCrc(rec2));

  auto again = RunProgram(PARTIVA_CLI_PATH, {"verify", split.SetPath(split.Recovery(1))});
  EXPECT_EQ(again.exit_status, 0) << again.out;
  auto nothing = RunProgram(PARTIVA_CLI_PATH, {"repair", split.Manifest()});
  EXPECT_EQ(nothing.exit_status, 0) << nothing.out;
  EXPECT_NE(nothing.out.find(": Nothing to repair: "), std::string::npos) << nothing.out;
}

TEST(CliRepairTest, ExitStatusOfASetThatCannotBeRepairedAndOfUsageErrors) {
  RecoverySplit split(4 * kMiB, kMiB, 1);
  split.Remove(split.Piece(1));
  split.Remove(split.Piece(3));
  const auto before = Stamps(split);
  auto verify = RunProgram(PARTIVA_CLI_PATH, {"verify", split.Manifest()});
  EXPECT_EQ(verify.exit_status, 1);
  EXPECT_NE(Conclusion(verify.out).find(": not repairable: stripe 1 has 2 bad pieces, 1 recovery pieces"),
            std::string::npos)
      << verify.out;
  auto repair = RunProgram(PARTIVA_CLI_PATH, {"repair", split.Manifest()});
  EXPECT_EQ(repair.exit_status, 1);
  EXPECT_NE(repair.out.find(": not repairable: stripe 1 has 2 bad pieces, 1 recovery pieces"), std::string::npos)
      << repair.out;
  // A refused repair must leave the set as it was, with no piece half rebuilt and no extra file.
  EXPECT_EQ(Stamps(split), before);

  // No set named, an unknown option and two operands are usage errors, status 2; a well-formed
  // command that fails gives 1.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"repair"}, {"repair", split.Manifest(), "--frobnicate"}, {"repair", "a", "b"}}) {
    EXPECT_EQ(RunProgram(PARTIVA_CLI_PATH, args).exit_status, 2) << args.back();
  }
  EXPECT_EQ(RunProgram(PARTIVA_CLI_PATH, {"repair", split.dir.File("orig.bin")}).exit_status, 1);
}

}  // namespace
}  // namespace partiva
