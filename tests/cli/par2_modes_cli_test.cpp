// The files of a set are as private as its pieces: the PAR2 files, the
// manifest and the SFV of a 0600 source are 0600 too, whoever's umask the
// run has, since PAR2 files rebuild the whole file. An empty source gets no
// PAR2 files, and the log says why.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::FileNames;
using testkit::RandomBytes;
using testkit::RunProgram;
using testkit::TempDir;
using testkit::WriteFile;

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

// Runs the test under umask 022, as a usual login would.
class UsualUmask : public ::testing::Test {
 protected:
  void SetUp() override { earlier_ = ::umask(022); }
  void TearDown() override { ::umask(earlier_); }

 private:
  mode_t earlier_ = 0;
};

using CliSetModesTest = UsualUmask;

TEST_F(CliSetModesTest, EveryFileOfASplitTakesThePrivateSourcesMode) {
  TempDir dir;
  WriteFile(dir.File("src.bin"), RandomBytes(300000, 5));
  ::chmod(dir.File("src.bin").c_str(), 0600);
  std::filesystem::create_directory(dir.File("out"));
  auto split = RunProgram(PARTIVA_CLI_PATH, {"split", dir.File("src.bin"), "--size", "64K", "--sfv", "--recovery", "1",
                                             "--par2", "10", "--out", dir.File("out")});
  ASSERT_EQ(split.exit_status, 0) << split.out << split.err;
  const std::vector<std::string> names = FileNames(dir.File("out"));
  ASSERT_GT(names.size(), 9u);
  for (const std::string& name : names) EXPECT_EQ(ModeOf(dir.File("out/" + name)), 0600u) << name;
}

TEST_F(CliSetModesTest, Par2FilesForASetTakeItsPiecesMode) {
  TempDir dir;
  WriteFile(dir.File("src.bin"), RandomBytes(300000, 6));
  ::chmod(dir.File("src.bin").c_str(), 0640);
  std::filesystem::create_directory(dir.File("out"));
  auto split = RunProgram(PARTIVA_CLI_PATH, {"split", dir.File("src.bin"), "--size", "64K", "--out", dir.File("out")});
  ASSERT_EQ(split.exit_status, 0) << split.out << split.err;
  ::chmod(dir.File("out/src.bin.0002").c_str(), 0600);  // the most private piece decides
  auto par2 = RunProgram(PARTIVA_CLI_PATH, {"par2", dir.File("out/src.bin.info")});
  ASSERT_EQ(par2.exit_status, 0) << par2.out << par2.err;
  int par2_files = 0;
  for (const std::string& name : FileNames(dir.File("out"))) {
    if (!name.ends_with(".par2")) continue;
    ++par2_files;
    EXPECT_EQ(ModeOf(dir.File("out/" + name)), 0600u) << name;
  }
  EXPECT_GT(par2_files, 1);
}

TEST(CliPar2EmptySourceTest, WritesNoPar2FilesAndSaysWhy) {
  TempDir dir;
  WriteFile(dir.File("empty.bin"), "");
  std::filesystem::create_directory(dir.File("out"));
  auto split = RunProgram(PARTIVA_CLI_PATH,
                          {"split", dir.File("empty.bin"), "--size", "64K", "--par2", "10", "--out", dir.File("out")});
  ASSERT_EQ(split.exit_status, 0) << split.out << split.err;
  EXPECT_NE(split.out.find("No PAR2 files for an empty file: PAR2 has no slices to protect"), std::string::npos)
      << split.out;
  for (const std::string& name : FileNames(dir.File("out"))) EXPECT_FALSE(name.ends_with(".par2")) << name;
}

}  // namespace
}  // namespace partiva
