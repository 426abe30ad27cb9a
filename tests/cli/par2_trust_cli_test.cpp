// PAR2 files among the set's lists. Where a manifest or SFV lists the set it
// decides: PAR2 files of another version, of the joined file or of names
// that are no pieces fail nothing and advise no repair. Where nothing else
// lists the set, the PAR2 descriptions are its list, and a damaged piece
// fails both verify and join.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "par2/par2_maker.h"
#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::ProgramResult;
using testkit::RandomBytes;
using testkit::ReadFile;
using testkit::RunProgram;
using testkit::TempDir;
using testkit::WriteFile;

namespace fs = std::filesystem;

constexpr int64_t kPieceSize = 65536;

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

void FlipByte(const std::string& path, size_t offset) {
  std::string bytes = ReadFile(path);
  bytes[offset] = static_cast<char>(bytes[offset] ^ 1);
  WriteFile(path, bytes);
}

// NAME.par2 of stem in folder, with its volumes, for the files named as inputs.
void MakePar2(const std::string& folder, const std::string& stem, const std::vector<Par2Input>& inputs) {
  WorkFolder work = WorkFolder::Create(folder, stem);
  Par2Made made = MakePar2Files({folder + "/", stem, inputs, 4096, 8, "test"}, work);
  for (Par2Output& output : made.files) output.file.Commit(ReplacementFile::Flush::Later);
}

// a.bin of 300,000 bytes, split into 5 pieces of 64 KiB (with its manifest,
// and its SFV file when sfv) in set/; beside it PAR2 files of other kinds.
struct ListedSet {
  explicit ListedSet(bool sfv) {
    WriteFile(dir.File("a.bin"), data);
    fs::create_directory(dir.File("set"));
    std::vector<std::string> args = {"split", dir.File("a.bin"), "--size", "64K", "--out", dir.File("set")};
    if (sfv) args.push_back("--sfv");
    const ProgramResult split = RunProgram(PARTIVA_CLI_PATH, args);
    EXPECT_EQ(split.exit_status, 0) << split.out << split.err;
  }
  std::string Set() const { return dir.File("set"); }
  std::string Piece(int n) const { return dir.File("set/a.bin.000" + std::to_string(n)); }

  // PAR2 files that Partiva made for a version of a.bin that differs in
  // one byte of its second piece.
  void AddPar2OfAnotherVersion() {
    std::string other = data;
    other[kPieceSize + 1000] ^= 1;
    fs::create_directory(dir.File("other"));
    WriteFile(dir.File("other/a.bin"), other);
    ASSERT_EQ(RunProgram(PARTIVA_CLI_PATH, {"split", dir.File("other/a.bin"), "--size", "64K", "--sfv"}).exit_status,
              0);
    ASSERT_EQ(RunProgram(PARTIVA_CLI_PATH, {"par2", dir.File("other/a.bin.info"), "--share", "20"}).exit_status, 0);
    MovePar2Files("other");
  }
  // PAR2 files of the original, as a user protecting it would make them.
  void AddPar2OfTheOriginal() { MakePar2(Set(), "a.bin", {{"a.bin", dir.File("a.bin")}}); }
  // PAR2 files that name 1,000 files of a byte each, none a piece of a.bin.
  void AddPar2OfPhantomNames() {
    fs::create_directory(dir.File("ghosts"));
    std::vector<Par2Input> inputs;
    for (int i = 0; i < 1000; ++i) {
      const std::string name = "ghost" + std::to_string(i);
      WriteFile(dir.File("ghosts/" + name), "x");
      inputs.push_back({name, dir.File("ghosts/" + name)});
    }
    MakePar2(dir.File("ghosts"), "a.bin", inputs);
    MovePar2Files("ghosts");
  }
  void MovePar2Files(const std::string& from) {
    for (const std::string& name : testkit::FileNames(dir.File(from))) {
      if (name.ends_with(".par2")) fs::rename(dir.File(from + "/" + name), dir.File("set/" + name));
    }
  }
  ProgramResult Verify() const { return RunProgram(PARTIVA_CLI_PATH, {"verify", Piece(1)}); }
  ProgramResult Join() const { return RunProgram(PARTIVA_CLI_PATH, {"join", Piece(1), "--out", dir.File("out")}); }

  TempDir dir;
  std::string data = RandomBytes(300000, 31);
};

struct TrustCase {
  const char* what;
  bool sfv;
  void (ListedSet::*add)();
  const char* line;  // the one line that names the PAR2 files
};

// The lists prove the set whole: PAR2 files of any other kind are named
// once, fail nothing, and the join does not read them.
TEST(CliPar2TrustTest, TheManifestAndSfvOutrankPar2FilesOfAnyOtherKind) {
  const TrustCase cases[] = {
      {"another version", true, &ListedSet::AddPar2OfAnotherVersion,
       "a.bin.par2: made for another version of this set, not used"},
      {"another version, manifest alone", false, &ListedSet::AddPar2OfAnotherVersion,
       "a.bin.par2: made for another version of this set, not used"},
      {"the original", true, &ListedSet::AddPar2OfTheOriginal,
       "a.bin.par2 protects a.bin, the joined file, not its pieces"},
      {"phantom names", true, &ListedSet::AddPar2OfPhantomNames,
       "a.bin.par2: 1,000 names that are no pieces of a.bin, not used"},
  };
  for (const TrustCase& c : cases) {
    SCOPED_TRACE(c.what);
    ListedSet set(c.sfv);
    (set.*c.add)();
    const ProgramResult verify = set.Verify();
    EXPECT_EQ(verify.exit_status, 0) << verify.out;
    EXPECT_EQ(Count(verify.out, c.line), 1u) << verify.out;
    EXPECT_NE(verify.out.find("Set verified"), std::string::npos) << verify.out;
    EXPECT_EQ(verify.out.find("damaged"), std::string::npos) << verify.out;
    EXPECT_EQ(verify.out.find("missing"), std::string::npos) << verify.out;
    EXPECT_LT(testkit::OutputLines(verify.out).size(), 20u) << verify.out;

    fs::create_directory(set.dir.File("out"));
    const ProgramResult join = set.Join();
    EXPECT_EQ(join.exit_status, 0) << join.out;
    EXPECT_EQ(ReadFile(set.dir.File("out/a.bin")), set.data);
  }
}

// Where the lists prove a piece damaged, PAR2 files of another version are
// still not believed: par2 would write that version over the good pieces.
TEST(CliPar2TrustTest, AFailedSetIsNotRepairedFromPar2FilesOfAnotherVersion) {
  ListedSet set(true);
  set.AddPar2OfAnotherVersion();
  FlipByte(set.Piece(4), 77);
  const ProgramResult verify = set.Verify();
  EXPECT_EQ(verify.exit_status, 1) << verify.out;
  EXPECT_NE(verify.out.find("a.bin.0004: damaged, CRC-32 "), std::string::npos) << verify.out;
  EXPECT_EQ(Count(verify.out, "a.bin.par2: made for another version of this set, not used"), 1u) << verify.out;
  EXPECT_EQ(verify.out.find("a.bin.0002"), std::string::npos) << verify.out;
  EXPECT_EQ(verify.out.find("par2 repair"), std::string::npos) << verify.out;

  fs::create_directory(set.dir.File("out"));
  const ProgramResult join = set.Join();
  EXPECT_EQ(join.exit_status, 1) << join.out;
  EXPECT_NE(join.out.find("a.bin.par2: made for another version of this set, not used"), std::string::npos) << join.out;
  EXPECT_EQ(join.out.find("par2 repair"), std::string::npos) << join.out;
  EXPECT_FALSE(fs::exists(set.dir.File("out/a.bin")));
}

// Pieces that another splitter numbered (H.bin.001, ...) and PAR2 files made
// for them, and no manifest or SFV: the PAR2 descriptions list the set.
struct Par2ListedSet {
  Par2ListedSet() {
    std::vector<Par2Input> inputs;
    for (int i = 0; i < 3; ++i) {
      const std::string name = "H.bin.00" + std::to_string(i + 1);
      WriteFile(dir.File(name), data.substr(static_cast<size_t>(i) * 40000, 40000));
      inputs.push_back({name, dir.File(name)});
    }
    MakePar2(dir.Path(), "H.bin", inputs);
    fs::create_directory(dir.File("out"));
  }
  ProgramResult Verify() const { return RunProgram(PARTIVA_CLI_PATH, {"verify", dir.File("H.bin.001")}); }
  ProgramResult Join() const {
    return RunProgram(PARTIVA_CLI_PATH, {"join", dir.File("H.bin.001"), "--out", dir.File("out")});
  }
  TempDir dir;
  std::string data = RandomBytes(110000, 7);
};

TEST(CliPar2TrustTest, Par2FilesAloneListTheSet) {
  Par2ListedSet set;
  const ProgramResult verify = set.Verify();
  EXPECT_EQ(verify.exit_status, 0) << verify.out;
  EXPECT_NE(verify.out.find("Checking 3 pieces listed in H.bin.par2"), std::string::npos) << verify.out;
  // A numbered file they do not describe is no piece of the set.
  WriteFile(set.dir.File("H.bin.004"), "not a piece");
  const ProgramResult join = set.Join();
  EXPECT_EQ(join.exit_status, 0) << join.out;
  EXPECT_NE(join.out.find("Left out: H.bin.004 (not listed in H.bin.par2)"), std::string::npos) << join.out;
  EXPECT_NE(join.out.find("Every piece matches its description in H.bin.par2."), std::string::npos) << join.out;
  EXPECT_EQ(ReadFile(set.dir.File("out/H.bin")), set.data);
}

// The join rebuilds it from the same PAR2 files and leaves the piece as it is.
TEST(CliPar2TrustTest, APieceThatFailsItsPar2DescriptionFailsVerifyAndTheJoinRebuildsIt) {
  Par2ListedSet set;
  FlipByte(set.dir.File("H.bin.002"), 5000);
  const ProgramResult verify = set.Verify();
  EXPECT_EQ(verify.exit_status, 1) << verify.out;
  EXPECT_NE(verify.out.find("H.bin.002: damaged in bytes 4096 to 8191 (by its PAR2 slice checksums)"),
            std::string::npos)
      << verify.out;
  EXPECT_NE(verify.out.find("Set FAILED verification: 1 damaged."), std::string::npos) << verify.out;
  EXPECT_NE(verify.out.find("The PAR2 files can rebuild the set"), std::string::npos) << verify.out;

  const std::string damaged = ReadFile(set.dir.File("H.bin.002"));
  const ProgramResult join = set.Join();
  EXPECT_EQ(join.exit_status, 0) << join.out;
  EXPECT_NE(join.out.find("H.bin.002: damaged in bytes 4096 to 8191"), std::string::npos) << join.out;
  EXPECT_NE(join.out.find("H.bin.002: rebuilt 1 of "), std::string::npos) << join.out;
  EXPECT_NE(join.out.find("Every piece matches its description in H.bin.par2."), std::string::npos) << join.out;
  EXPECT_EQ(ReadFile(set.dir.File("out/H.bin")), set.data);
  EXPECT_EQ(ReadFile(set.dir.File("H.bin.002")), damaged);
}

// Swapped pieces are found in each other's place: each is damaged once,
// whatever the lines that say where its data lies.
TEST(CliPar2TrustTest, SwappedPiecesAreNamedWithWhereTheirDataLies) {
  Par2ListedSet set;
  fs::rename(set.dir.File("H.bin.001"), set.dir.File("x"));
  fs::rename(set.dir.File("H.bin.002"), set.dir.File("H.bin.001"));
  fs::rename(set.dir.File("x"), set.dir.File("H.bin.002"));
  const ProgramResult verify = set.Verify();
  EXPECT_EQ(verify.exit_status, 1) << verify.out;
  EXPECT_NE(verify.out.find("H.bin.001 holds the data of H.bin.002"), std::string::npos) << verify.out;
  EXPECT_NE(verify.out.find("H.bin.002 holds the data of H.bin.001"), std::string::npos) << verify.out;
  EXPECT_NE(verify.out.find("Set FAILED verification: 2 damaged."), std::string::npos) << verify.out;
  EXPECT_NE(verify.out.find("The PAR2 files can rebuild the set (0 bad slices"), std::string::npos) << verify.out;
}

// Without any list, PAR2 files of the original hold the joined file against
// its length and MD5 before it takes its name.
TEST(CliPar2TrustTest, Par2FilesOfTheOriginalCheckTheJoinedFile) {
  TempDir dir;
  const std::string data = RandomBytes(90000, 3);
  WriteFile(dir.File("H.bin"), data);
  fs::create_directory(dir.File("pieces"));
  WriteFile(dir.File("pieces/H.bin.1"), data.substr(0, 50000));
  WriteFile(dir.File("pieces/H.bin.2"), data.substr(50000));
  MakePar2(dir.File("pieces"), "H.bin", {{"H.bin", dir.File("H.bin")}});
  fs::create_directory(dir.File("out"));
  const std::vector<std::string> args = {"join", dir.File("pieces/H.bin.1"), "--out", dir.File("out")};

  const ProgramResult good = RunProgram(PARTIVA_CLI_PATH, args);
  EXPECT_EQ(good.exit_status, 0) << good.out;
  EXPECT_NE(good.out.find("H.bin.par2 protects H.bin, the joined file, not its pieces"), std::string::npos) << good.out;
  EXPECT_NE(good.out.find("Joined file matches the original's length and MD5 in H.bin.par2."), std::string::npos)
      << good.out;
  fs::remove(dir.File("out/H.bin"));

  FlipByte(dir.File("pieces/H.bin.2"), 10);
  const ProgramResult bad = RunProgram(PARTIVA_CLI_PATH, args);
  EXPECT_EQ(bad.exit_status, 1) << bad.out;
  EXPECT_NE(bad.out.find("The joined file H.bin does not have the MD5 that H.bin.par2 gives the original"),
            std::string::npos)
      << bad.out;
  EXPECT_FALSE(fs::exists(dir.File("out/H.bin")));
}

// A set that par2 itself protected, where par2 verify finds the flipped
// piece: partiva finds it too, and its join rebuilds it.
TEST(CliPar2TrustTest, Par2FilesThatPar2MadeListTheSet) {
  if (access("/usr/bin/par2", X_OK) != 0) GTEST_SKIP() << "Debian's par2 is not installed (scripts/setup installs it)";
  TempDir dir;
  const std::string data = RandomBytes(100000, 5);
  std::vector<std::string> args = {"create", "-q", "-q", "-s4096", "-r10", dir.File("H.bin.par2")};
  for (int i = 0; i < 3; ++i) {
    const std::string name = dir.File("H.bin.00" + std::to_string(i + 1));
    WriteFile(name, data.substr(static_cast<size_t>(i) * 40000, 40000));
    args.push_back(name);
  }
  ASSERT_EQ(RunProgram("/usr/bin/par2", args).exit_status, 0);
  FlipByte(dir.File("H.bin.003"), 100);
  const ProgramResult verify = RunProgram(PARTIVA_CLI_PATH, {"verify", dir.File("H.bin.001")});
  EXPECT_EQ(verify.exit_status, 1) << verify.out;
  EXPECT_NE(verify.out.find("H.bin.003: damaged in bytes 0 to 4095"), std::string::npos) << verify.out;
  fs::create_directory(dir.File("out"));
  const ProgramResult join = RunProgram(PARTIVA_CLI_PATH, {"join", dir.File("H.bin.001"), "--out", dir.File("out")});
  EXPECT_EQ(join.exit_status, 0) << join.out;
  EXPECT_EQ(ReadFile(dir.File("out/H.bin")), data);
}

}  // namespace
}  // namespace partiva
