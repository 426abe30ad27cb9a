// Checking pieces against PAR2 files: the stretches of a damaged piece, a
// missing piece, and, against Debian's par2, the same pieces named damaged
// and missing in files that par2 create made (skipped without par2).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "par2/par2_maker.h"
#include "par2/par2_set_check.h"
#include "support/shown_text.h"
#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::RandomBytes;
using testkit::ReadFile;
using testkit::TempDir;
using testkit::WriteFile;

void FlipByte(const std::string& path, size_t offset) {
  std::string bytes = ReadFile(path);
  bytes[offset] = static_cast<char>(bytes[offset] ^ 1);
  WriteFile(path, bytes);
}

// Pieces c.0001 to c.0004 of 10,000, 10,000, 10,000 and 2,345 bytes.
struct CheckFolder {
  CheckFolder() {
    for (int i = 1; i <= 4; ++i) {
      const std::string name = "c.000" + std::to_string(i);
      WriteFile(dir.File(name), RandomBytes(i == 4 ? 2345 : 10000, static_cast<uint32_t>(i)));
      names.push_back(name);
    }
  }
  void MakeHere(int recovery_slices) {
    WorkFolder work = WorkFolder::Create(dir.Path(), "c");
    Par2Request request{dir.Path() + "/", "c", {}, 1000, recovery_slices, "test"};
    for (const std::string& name : names) request.inputs.push_back({name, dir.File(name)});
    Par2Made made = MakePar2Files(request, work);
    for (Par2Output& output : made.files) output.file.Commit(ReplacementFile::Flush::Later);
  }
  std::string Folder() const { return dir.Path() + "/"; }
  TempDir dir;
  std::vector<std::string> names;
};

TEST(Par2SetCheckTest, NamesDamagedStretchesAndMissingPiecesAndWhetherTheyCanBeRebuilt) {
  CheckFolder folder;
  EXPECT_FALSE(CheckSetAgainstPar2(folder.Folder(), "c"));
  folder.MakeHere(13);
  std::optional<Par2SetCheck> check = CheckSetAgainstPar2(folder.Folder(), "c");
  ASSERT_TRUE(check);
  EXPECT_TRUE(check->usable);
  EXPECT_TRUE(check->findings.empty());
  EXPECT_EQ(check->recovery_slices, 13);

  FlipByte(folder.dir.File("c.0002"), 10);
  FlipByte(folder.dir.File("c.0002"), 1500);
  FlipByte(folder.dir.File("c.0002"), 7001);
  FlipByte(folder.dir.File("c.0004"), 2344);
  std::filesystem::remove(folder.dir.File("c.0003"));
  check = CheckSetAgainstPar2(folder.Folder(), "c");
  ASSERT_TRUE(check);
  std::vector<std::string> texts;
  for (const Par2PieceFinding& finding : check->findings) texts.push_back(finding.text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "c.0002: damaged in bytes 0 to 1999 and 7000 to 7999 (by its PAR2 slice checksums)",
                       "c.0003: missing (by its PAR2 files)",
                       "c.0004: damaged in bytes 2000 to 2344 (by its PAR2 slice checksums)"}));
  EXPECT_EQ(check->bad_slices, 3 + 10 + 1);
  EXPECT_FALSE(check->Repairable());
}

// Data that lies elsewhere is found there: a piece of another length costs
// only the slices found nowhere, and the lines name where the data is.
TEST(Par2SetCheckTest, FindsSlicesWhereverTheyLieAndSaysWhere) {
  CheckFolder folder;
  folder.MakeHere(13);
  const std::string one = ReadFile(folder.dir.File("c.0001"));
  WriteFile(folder.dir.File("c.0001"), one.substr(0, 4500) + "inserted" + one.substr(4500));
  std::filesystem::rename(folder.dir.File("c.0003"), folder.dir.File("c.0009"));
  const std::optional<Par2SetCheck> check = CheckSetAgainstPar2(folder.Folder(), "c");
  ASSERT_TRUE(check);
  std::vector<std::string> texts;
  for (const Par2PieceFinding& finding : check->findings) texts.push_back(finding.text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "c.0001: 10008 bytes where its PAR2 files say 10000; damaged in bytes 4000 to 4999 (by its "
                       "PAR2 slice checksums)",
                       "c.0003: missing (by its PAR2 files)", "c.0009 holds the data of c.0003"}));
  EXPECT_EQ(check->bad_slices, 1);
  EXPECT_EQ(check->par2_misses, 10);  // par2 reads no file that the set does not name
  EXPECT_TRUE(check->Repairable());
}

// Every volume carries the set: with the index gone the volumes are read,
// and a volume of another name that carries the set's id counts too.
TEST(Par2SetCheckTest, ReadsTheVolumesWithoutTheIndexAndUnderOtherNames) {
  CheckFolder folder;
  folder.MakeHere(13);
  std::filesystem::remove(folder.dir.File("c.par2"));
  std::vector<std::string> volumes;
  for (const auto& entry : std::filesystem::directory_iterator(folder.dir.Path())) {
    if (entry.path().extension() == ".par2") volumes.push_back(entry.path().filename().string());
  }
  std::sort(volumes.begin(), volumes.end());
  ASSERT_GE(volumes.size(), 2u);
  std::filesystem::rename(folder.dir.File(volumes.back()), folder.dir.File("renamed.par2"));
  FlipByte(folder.dir.File("c.0002"), 10);
  const std::vector<std::string> files = Par2FilesOf(folder.Folder(), "c");
  ASSERT_EQ(files.size(), volumes.size());
  EXPECT_EQ(files.back(), folder.dir.File("renamed.par2"));
  const std::optional<Par2SetCheck> check = CheckSetAgainstPar2(folder.Folder(), "c");
  ASSERT_TRUE(check && check->usable);
  EXPECT_EQ(check->index_name, volumes.front());
  EXPECT_EQ(check->recovery_slices, 13);
  ASSERT_EQ(check->findings.size(), 1u);
  EXPECT_EQ(check->findings[0].name, "c.0002");
}

// The advice runs as it is written: a shell gives par2 the path byte for
// byte, a name that begins with a dash is no option, and the line holds no
// raw control character.
TEST(Par2SetCheckTest, TheAdvisedCommandGivesPar2ThePathAsItIs) {
  struct Case {
    std::string folder, name, command;
  };
  const std::vector<Case> cases = {
      {"", "-x.par2", "par2 repair -- '-x.par2'"},
      {"/a b/", "it's.par2", "par2 repair -- '/a b/it'\\''s.par2'"},
      {"", "a\nb \"$HOME\" `x` *.par2", "par2 repair -- 'a'$'\\x0A''b \"$HOME\" `x` *.par2'"},
      {"/d/", "c1\xC2\x85\x7F.par2", "par2 repair -- '/d/c1'$'\\xC2\\x85'''$'\\x7F''.par2'"},
  };
  const bool have_bash = access("/bin/bash", X_OK) == 0;
  for (const Case& c : cases) {
    const std::string command = Par2RepairCommand(c.folder, c.name);
    EXPECT_EQ(command, c.command);
    EXPECT_FALSE(HasControlCharacters(command)) << command;
    if (!have_bash) continue;
    const testkit::ProgramResult run =
        testkit::RunProgram("/bin/bash", {"-c", "par2() { printf '%s\\0' \"$@\"; }; " + command});
    EXPECT_EQ(run.out, std::string("repair\0--\0", 10) + c.folder + c.name + std::string(1, '\0')) << command;
  }
  if (!have_bash) GTEST_SKIP() << "no bash to run the advised command in";
}

// par2 verify's lines "Target: "NAME" - damaged." and "- missing.".
std::set<std::string> Par2Named(const std::string& output) {
  std::set<std::string> named;
  const std::regex line("Target: \"([^\"]+)\" - (damaged|missing)");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it) {
    named.insert((*it)[1].str());
  }
  return named;
}

TEST(Par2SetCheckTest, NamesTheSamePiecesAsPar2InFilesThatPar2Made) {
  if (access("/usr/bin/par2", X_OK) != 0) GTEST_SKIP() << "Debian's par2 is not installed (scripts/setup installs it)";
  CheckFolder folder;
  std::vector<std::string> args = {"create", "-q", "-q", "-s1000", "-r20", folder.dir.File("c.par2")};
  for (const std::string& name : folder.names) args.push_back(folder.dir.File(name));
  ASSERT_EQ(testkit::RunProgram("/usr/bin/par2", args).exit_status, 0);
  FlipByte(folder.dir.File("c.0001"), 9999);
  std::filesystem::remove(folder.dir.File("c.0004"));
  const testkit::ProgramResult verify = testkit::RunProgram("/usr/bin/par2", {"verify", folder.dir.File("c.par2")});
  EXPECT_EQ(verify.exit_status, 1) << verify.out;

  const std::optional<Par2SetCheck> check = CheckSetAgainstPar2(folder.Folder(), "c");
  ASSERT_TRUE(check);
  EXPECT_TRUE(check->problems.empty()) << check->problems.front();
  std::set<std::string> ours;
  for (const Par2PieceFinding& finding : check->findings) ours.insert(finding.name);
  EXPECT_EQ(ours, Par2Named(verify.out));
  EXPECT_EQ(ours, (std::set<std::string>{"c.0001", "c.0004"}));
  EXPECT_TRUE(check->Repairable());
}

}  // namespace
}  // namespace partiva
