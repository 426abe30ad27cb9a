// partiva-cli par2: PAR2 files for a set that exists, which Debian's par2
// then verifies and repairs the set with (skipped without par2), and what it
// refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/file_size_limit.h"
#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::FileNames;
using testkit::RandomBytes;
using testkit::ReadFile;
using testkit::RunProgram;
using testkit::TempDir;
using testkit::WriteFile;

// Tests that run this program check for it with access() first and skip when it is absent. The
// checks that need only partiva-cli come before that point, so they run on every machine.
constexpr char kPar2[] = "/usr/bin/par2";

// A split of 300,000 bytes into pieces of 64 KiB with a manifest and an SFV file.
struct SplitSet {
  // The source lies beside the folder set, not in it, so a join into set can only produce src.bin
  // itself. 300,000 bytes at 65,536 a piece give src.bin.0001 to src.bin.0005, the last one 37,856
  // bytes long. A constructor cannot use ASSERT_, which returns from its function, so a failed
  // split is recorded and the test goes on.
  SplitSet() {
    WriteFile(dir.File("src.bin"), data);
    std::filesystem::create_directory(dir.File("set"));
    auto split = RunProgram(PARTIVA_CLI_PATH,
                            {"split", dir.File("src.bin"), "--size", "64K", "--sfv", "--out", dir.File("set")});
    EXPECT_EQ(split.exit_status, 0) << split.out << split.err;
  }
  std::string Path(const std::string& name) const { return dir.File("set/" + name); }
  // Lists the folder afresh on each call, so a result is a snapshot: a test that compares two runs
  // must take the first list before it starts the second run.
  std::vector<std::string> Par2Names() const {
    std::vector<std::string> names;
    for (const std::string& name : FileNames(dir.File("set"))) {
      if (name.ends_with(".par2")) names.push_back(name);
    }
    return names;
  }
  TempDir dir;
  // Joined files are compared with this copy in memory, so the checks hold even after a test has
  // removed or replaced src.bin on disk.
  std::string data = RandomBytes(300000, 9);
};

TEST(CliPar2Test, WritesFilesThatPar2VerifiesAndRepairsTheSetWith) {
  SplitSet set;
  auto made = RunProgram(PARTIVA_CLI_PATH, {"par2", set.Path("src.bin.info"), "--share", "30"});
  ASSERT_EQ(made.exit_status, 0) << made.out << made.err;
  EXPECT_NE(made.out.find(": PAR2 files written: "), std::string::npos) << made.out;
  const std::vector<std::string> names = set.Par2Names();
  // The index alone would not be enough: at least one volume with recovery data has to be there
  // too.
  ASSERT_GE(names.size(), 2u);
  EXPECT_NE(std::find(names.begin(), names.end(), "src.bin.par2"), names.end());
  for (const std::string& name : FileNames(set.dir.File("set"))) {
    EXPECT_FALSE(name.starts_with(".partiva-work")) << name;
  }
  // GTEST_SKIP returns from the test here, so the checks above still count where par2 is absent.
  if (access(kPar2, X_OK) != 0) GTEST_SKIP() << "Debian's par2 is not installed (scripts/setup installs it)";

  auto verify = RunProgram(kPar2, {"verify", "-q", set.Path("src.bin.par2")});
  EXPECT_EQ(verify.exit_status, 0) << verify.out;
  // The missing piece is 65,536 of 300,000 bytes, about 22% of the set. The share of 30 covers
  // that and leaves room for the flipped byte in piece 5, so a smaller share could make this
  // damage unrepairable.
  std::filesystem::remove(set.Path("src.bin.0002"));
  std::string damaged = ReadFile(set.Path("src.bin.0005"));
  // XOR with a nonzero value changes the byte whatever it held, and the file keeps its length, so
  // only its content can give the damage away.
  damaged[100] ^= 0x40;
  WriteFile(set.Path("src.bin.0005"), damaged);
  auto repair = RunProgram(kPar2, {"repair", "-q", set.Path("src.bin.par2")});
  EXPECT_EQ(repair.exit_status, 0) << repair.out;
  // par2 keeps the damaged piece as src.bin.0005.1, which is no piece of the set.
  std::filesystem::remove(set.Path("src.bin.0005.1"));
  // Partiva checks the repaired pieces against its own manifest, which does not depend on par2's
  // verdict on its own work.
  auto ours = RunProgram(PARTIVA_CLI_PATH, {"verify", set.Path("src.bin.info")});
  EXPECT_EQ(ours.exit_status, 0) << ours.out;
  // The original src.bin is in the parent folder, so the file compared below can only come from
  // this join.
  auto joined = RunProgram(PARTIVA_CLI_PATH, {"join", set.Path("src.bin.0001"), "--out", set.dir.File("set")});
  EXPECT_EQ(joined.exit_status, 0) << joined.out;
  EXPECT_EQ(ReadFile(set.Path("src.bin")), set.data);
}

// PAR2 files made over damaged pieces would record the damage as the right content, so par2 has to
// verify the set before it writes. Exit status 1 means a run that failed, as against 2 for a wrong
// command line.
TEST(CliPar2Test, ADamagedSetGetsNoPar2Files) {
  SplitSet set;
  std::string damaged = ReadFile(set.Path("src.bin.0003"));
  damaged[7] ^= 1;
  WriteFile(set.Path("src.bin.0003"), damaged);
  auto made = RunProgram(PARTIVA_CLI_PATH, {"par2", set.Path("src.bin.0001")});
  EXPECT_EQ(made.exit_status, 1) << made.out;
  EXPECT_NE(made.out.find("src.bin.0003"), std::string::npos) << made.out;
  EXPECT_NE(made.out.find(": PAR2 files NOT written: the set did not verify; repair it first."), std::string::npos)
      << made.out;
  EXPECT_TRUE(set.Par2Names().empty());
  // Piece 3 is still damaged from the step above, so this run meets a damaged and a missing piece
  // at once, and it enters the set through the SFV file instead of a piece.
  std::filesystem::remove(set.Path("src.bin.0004"));
  made = RunProgram(PARTIVA_CLI_PATH, {"par2", set.Path("src.bin.sfv")});
  EXPECT_EQ(made.exit_status, 1) << made.out;
  EXPECT_TRUE(set.Par2Names().empty());
}

TEST(CliPar2Test, AFullDiskLeavesNothingAndAnEarlierRunsOtherVolumesGo) {
  SplitSet set;
  // Room for the index, not for a volume of 40% of the set.
  auto full = testkit::RunProgramUnderFileSizeLimit(60000, PARTIVA_CLI_PATH,
                                                    {"par2", set.Path("src.bin.info"), "--share", "40"});
  // A share of 40 needs about 120,000 bytes of recovery data, well over the limit of 60,000 for a
  // file. The pieces are larger than the limit too, but they exist already and are only read.
  EXPECT_EQ(full.exit_status, 1) << full.out;
  // The index fits under the limit, yet it must go as well: an index without its volumes could
  // repair nothing.
  for (const std::string& name : FileNames(set.dir.File("set"))) {
    EXPECT_FALSE(name.ends_with(".par2") || name.starts_with(".partiva-work")) << name;
  }
  ASSERT_EQ(RunProgram(PARTIVA_CLI_PATH, {"par2", set.Path("src.bin.info"), "--share", "100"}).exit_status, 0);
  // Taken before the next run, which removes these volumes.
  const std::vector<std::string> many = set.Par2Names();
  auto again = RunProgram(PARTIVA_CLI_PATH, {"par2", set.Path("src.bin.info"), "--share", "3"});
  ASSERT_EQ(again.exit_status, 0) << again.out;
  EXPECT_NE(again.out.find(": Removed PAR2 files of an earlier run: "), std::string::npos) << again.out;
  const std::vector<std::string> few = set.Par2Names();
  for (const std::string& name : many) {
    // The index has the same name in every run, so it is passed over. Every other name of the 100%
    // run must be gone, which works only while the two shares give volumes with no name in common;
    // keep that in mind when changing 100 or 3.
    if (name != "src.bin.par2") {
      EXPECT_EQ(std::count(few.begin(), few.end(), name), 0) << name;
    }
  }
}

TEST(CliPar2Test, VerifyChecksThePiecesAgainstThePar2FilesAndSaysWhenPar2CanRepair) {
  SplitSet set;
  ASSERT_EQ(RunProgram(PARTIVA_CLI_PATH, {"par2", set.Path("src.bin.info"), "--share", "5"}).exit_status, 0);
  auto whole = RunProgram(PARTIVA_CLI_PATH, {"verify", set.Path("src.bin.info")});
  EXPECT_EQ(whole.exit_status, 0) << whole.out;
  EXPECT_NE(whole.out.find(": Checking the pieces against src.bin.par2 and its "), std::string::npos) << whole.out;

  std::string damaged = ReadFile(set.Path("src.bin.0003"));
  // One changed byte lies in one slice, hence the single bad slice in the advice below and the
  // single one rebuilt by the repair. A share of 5 is enough for that.
  damaged[70] ^= 1;
  WriteFile(set.Path("src.bin.0003"), damaged);
  auto verify = RunProgram(PARTIVA_CLI_PATH, {"verify", set.Path("src.bin.0001")});
  EXPECT_EQ(verify.exit_status, 1) << verify.out;
  EXPECT_NE(verify.out.find(": src.bin.0003: damaged, CRC-32 "), std::string::npos) << verify.out;
  // The advice comes just before the verdict and the elapsed time that end the log.
  const std::vector<std::string> lines = testkit::OutputLines(verify.out);
  // This must be an ASSERT: size() is unsigned, so with fewer than three lines the index below
  // would wrap round to a huge number.
  ASSERT_GE(lines.size(), 3u);
  // Counted from the end, because the number of lines before it may vary: of 9 lines, index 6 is
  // the advice, 7 the verdict and 8 the elapsed time.
  const std::string& advice = lines[lines.size() - 3];
  EXPECT_NE(advice.find(": The PAR2 files can rebuild the set (1 bad slices, "), std::string::npos) << verify.out;
  // The run was given a piece, but the advice names the manifest and the index, each in a command
  // ready to paste: the quotes keep the path one word for the shell, and -- ends the options.
  EXPECT_NE(advice.find("; run: partiva-cli repair -- '" + set.Path("src.bin.info") + "' (or par2 repair -- '" +
                        set.Path("src.bin.par2") + "')"),
            std::string::npos)
      << verify.out;
  EXPECT_NE(lines[lines.size() - 2].find(": Set FAILED verification: 1 damaged."), std::string::npos) << verify.out;
  EXPECT_NE(lines.back().find(": Elapsed Time: "), std::string::npos) << verify.out;
  EXPECT_NE(verify.err.find("partiva-cli: Repair can rebuild them."), std::string::npos) << verify.err;

  // The advice holds: repair rebuilds the piece from the PAR2 files.
  auto repair = RunProgram(PARTIVA_CLI_PATH, {"repair", "--", set.Path("src.bin.info")});
  EXPECT_EQ(repair.exit_status, 0) << repair.out << repair.err;
  EXPECT_NE(repair.out.find(": src.bin.0003: rebuilt 1 of "), std::string::npos) << repair.out;
  // The same XOR a second time restores the byte, so damaged now holds the original piece and the
  // comparison asks for an exact rebuild.
  damaged[70] ^= 1;
  EXPECT_EQ(ReadFile(set.Path("src.bin.0003")), damaged);
  EXPECT_EQ(RunProgram(PARTIVA_CLI_PATH, {"verify", set.Path("src.bin.info")}).exit_status, 0);
}

// A PAR2 file opens the set it protects, whatever its name, and one that is
// no PAR2 file is refused by name.
TEST(CliPar2Test, VerifyAndRepairTakeAPar2FileOfTheSet) {
  SplitSet set;
  ASSERT_EQ(RunProgram(PARTIVA_CLI_PATH, {"par2", set.Path("src.bin.info"), "--share", "5"}).exit_status, 0);
  // Without the index, the description of the set has to come from a volume, which PAR2 repeats
  // there.
  std::filesystem::remove(set.Path("src.bin.par2"));
  const std::string volume = set.Path(set.Par2Names().front());
  // The new name shares nothing with src.bin, so the set can be found only through what the file
  // contains.
  std::filesystem::rename(volume, set.Path("other.par2"));
  auto verify = RunProgram(PARTIVA_CLI_PATH, {"verify", set.Path("other.par2")});
  EXPECT_EQ(verify.exit_status, 0) << verify.out << verify.err;
  EXPECT_NE(verify.out.find(": Set verified: "), std::string::npos) << verify.out;
  // The number follows from the size of the data and the share of 5 above; changing either can
  // change it.
  EXPECT_NE(verify.out.find("against 5 PAR2 volumes"), std::string::npos) << verify.out;
  // The set is whole, so there is nothing to rebuild; the check is that the log speaks of src.bin,
  // the set that other.par2 belongs to.
  auto repair = RunProgram(PARTIVA_CLI_PATH, {"repair", set.Path("other.par2")});
  EXPECT_NE(repair.out.find("src.bin"), std::string::npos) << repair.out << repair.err;
  WriteFile(set.Path("junk.par2"), "not a PAR2 file");
  auto junk = RunProgram(PARTIVA_CLI_PATH, {"verify", set.Path("junk.par2")});
  EXPECT_EQ(junk.exit_status, 1);
  EXPECT_NE(junk.err.find("holds no PAR2 set that can be read"), std::string::npos) << junk.err;
}

// A join that the set's lists refuse, for a damaged piece, rebuilds it from
// the PAR2 files beside the set and leaves the piece as it was; where they
// cannot rebuild the set, it says so before its verdict and joins nothing. A
// join that succeeds without them reads nothing of them.
TEST(CliPar2Test, AJoinRebuildsFromThePar2FilesOrSaysWhyTheyCannot) {
  SplitSet set;
  ASSERT_EQ(RunProgram(PARTIVA_CLI_PATH, {"par2", set.Path("src.bin.info"), "--share", "20"}).exit_status, 0);
  auto whole = RunProgram(PARTIVA_CLI_PATH, {"join", set.Path("src.bin.0001"), "--out", set.dir.Path()});
  EXPECT_EQ(whole.exit_status, 0) << whole.out;
  EXPECT_EQ(whole.out.find("PAR2"), std::string::npos) << whole.out;
  // Were this file left here, the comparison after the next join could pass on old content.
  std::filesystem::remove(set.dir.File("src.bin"));

  std::string damaged = ReadFile(set.Path("src.bin.0002"));
  damaged[100] ^= 1;
  WriteFile(set.Path("src.bin.0002"), damaged);
  auto join = RunProgram(PARTIVA_CLI_PATH, {"join", set.Path("src.bin.0001"), "--out", set.dir.Path()});
  EXPECT_EQ(join.exit_status, 0) << join.out;
  EXPECT_NE(join.out.find(": src.bin.0002: damaged in bytes "), std::string::npos) << join.out;
  EXPECT_NE(join.out.find(": src.bin.0002: rebuilt 1 of "), std::string::npos) << join.out;
  EXPECT_EQ(ReadFile(set.dir.File("src.bin")), set.data);
  // The rebuilt bytes go only into the joined file; damaged still holds the flipped byte, and so
  // must the piece on disk.
  EXPECT_EQ(ReadFile(set.Path("src.bin.0002")), damaged);
  std::filesystem::remove(set.dir.File("src.bin"));

  // This piece alone is 65,536 bytes, more than the 60,000 or so that a share of 20 covers, and
  // piece 2 is still damaged as well.
  std::filesystem::remove(set.Path("src.bin.0004"));
  auto beyond = RunProgram(PARTIVA_CLI_PATH, {"join", set.Path("src.bin.0001"), "--out", set.dir.Path()});
  EXPECT_EQ(beyond.exit_status, 1) << beyond.out;
  const size_t why = beyond.out.find(": cannot be rebuilt from the PAR2 files: ");
  EXPECT_NE(why, std::string::npos) << beyond.out;
  // If the reason is absent, why is npos, the largest size_t, and this check fails too.
  EXPECT_LT(why, beyond.out.find("Nothing was joined.")) << beyond.out;
  EXPECT_FALSE(std::filesystem::exists(set.dir.File("src.bin")));
}

TEST(CliPar2Test, SplitWritesPar2FilesWithThePiecesOrNothingAtAll) {
  TempDir dir;
  WriteFile(dir.File("src.bin"), RandomBytes(300000, 4));
  std::filesystem::create_directory(dir.File("out"));
  // Room for every piece, not for the largest volume of a 100% share.
  auto full = testkit::RunProgramUnderFileSizeLimit(
      66000, PARTIVA_CLI_PATH,
      {"split", dir.File("src.bin"), "--size", "64K", "--par2", "100", "--out", dir.File("out")});
  // A piece of 65,536 bytes fits under 66,000 with 464 to spare, so the split gets as far as the
  // PAR2 files before it fails. A larger piece size would make it fail earlier and test something
  // else.
  EXPECT_EQ(full.exit_status, 1) << full.out;
  EXPECT_NE(full.out.find("The PAR2 files could not be written"), std::string::npos) << full.out;
  EXPECT_TRUE(testkit::FinalNames(dir.File("out")).empty());

  // The failed split kept its proved pieces for a resume: this one starts over.
  auto split = RunProgram(PARTIVA_CLI_PATH, {"split", dir.File("src.bin"), "--size", "64K", "--recovery", "1", "--par2",
                                             "25", "--out", dir.File("out"), "--discard"});
  ASSERT_EQ(split.exit_status, 0) << split.out;
  EXPECT_NE(split.out.find(": PAR2 files read back: src.bin.par2 and "), std::string::npos) << split.out;
  const std::vector<std::string> names = FileNames(dir.File("out"));
  EXPECT_EQ(std::count(names.begin(), names.end(), "src.bin.par2"), 1);
  // Recovery pieces and PAR2 files are separate kinds of protection, and one split can write both.
  EXPECT_EQ(std::count(names.begin(), names.end(), "src.bin.rec01"), 1);
  if (access(kPar2, X_OK) != 0) GTEST_SKIP() << "Debian's par2 is not installed (scripts/setup installs it)";
  auto verify = RunProgram(kPar2, {"verify", "-q", dir.File("out/src.bin.par2")});
  EXPECT_EQ(verify.exit_status, 0) << verify.out;
}

TEST(CliPar2Test, UsageErrors) {
  SplitSet set;
  // 0 and 101 lie just outside the range of 1 to 100; the other two are no number and a negative
  // one.
  for (const char* share : {"0", "101", "ten", "-5"}) {
    auto run = RunProgram(PARTIVA_CLI_PATH, {"par2", set.Path("src.bin.info"), "--share", share});
    EXPECT_EQ(run.exit_status, 2) << share << run.err;
  }
  EXPECT_EQ(RunProgram(PARTIVA_CLI_PATH, {"par2"}).exit_status, 2);
  EXPECT_EQ(RunProgram(PARTIVA_CLI_PATH, {"split", set.dir.File("src.bin"), "--par2", "0"}).exit_status, 2);
  for (const char* threads : {"0", "1025", "two", "-1", ""}) {
    auto run = RunProgram(PARTIVA_CLI_PATH, {"par2", set.Path("src.bin.info"), "--threads", threads});
    EXPECT_EQ(run.exit_status, 2) << threads << run.err;
    auto split = RunProgram(PARTIVA_CLI_PATH, {"split", set.dir.File("src.bin"), "--par2", "5", "--threads", threads});
    EXPECT_EQ(split.exit_status, 2) << threads << split.err;
  }
  // The set is whole, so a par2 run that let one of these values through would have left files
  // here.
  EXPECT_TRUE(set.Par2Names().empty());
}

// --threads changes the work, not the files: split and par2 on one thread
// and on seven write the same PAR2 files.
TEST(CliPar2Test, TheThreadCountChangesNothingInTheFiles) {
  SplitSet set;
  std::vector<std::string> files[2];
  for (int run = 0; run < 2; ++run) {
    const std::string threads = run == 0 ? "1" : "7";
    auto made = RunProgram(PARTIVA_CLI_PATH, {"par2", set.Path("src.bin.info"), "--share", "30", "--threads", threads});
    ASSERT_EQ(made.exit_status, 0) << made.out << made.err;
    // The second run replaces the files of the first in the same folder, so the contents are read
    // into memory before the loop goes on.
    for (const std::string& name : set.Par2Names()) files[run].push_back(ReadFile(set.Path(name)));
  }
  // Two empty lists would be equal and prove nothing.
  ASSERT_FALSE(files[0].empty());
  // EXPECT_TRUE on the comparison, not EXPECT_EQ, keeps a failure from printing whole binary
  // files.
  EXPECT_TRUE(files[0] == files[1]);
  for (int run = 0; run < 2; ++run) {
    // Each split gets a folder of its own, so both results exist at the end and can be compared by
    // name.
    const std::string out = set.dir.File(run == 0 ? "one" : "seven");
    std::filesystem::create_directory(out);
    auto split = RunProgram(PARTIVA_CLI_PATH, {"split", set.dir.File("src.bin"), "--size", "64K", "--par2", "30",
                                               "--threads", run == 0 ? "1" : "7", "--out", out});
    ASSERT_EQ(split.exit_status, 0) << split.out << split.err;
  }
  for (const std::string& name : FileNames(set.dir.File("one"))) {
    if (!name.ends_with(".par2")) continue;
    EXPECT_TRUE(ReadFile(set.dir.File("one/" + name)) == ReadFile(set.dir.File("seven/" + name))) << name;
  }
}

}  // namespace
}  // namespace partiva
