// A run that writes PAR2 files replaces a file at one of their names only
// when this program wrote it for pieces of the same name; anything else
// there is left byte for byte and the run refuses before it writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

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

constexpr char kRefusal[] =
    "a.bin.par2 exists and was not written by Partiva for this set: move it or choose another folder";

struct ForeignCase {
  const char* what;
  std::string (*bytes)(const TempDir& dir);
};

// The PAR2 index that a split of another file (b.bin) wrote.
std::string AnotherSetsIndex(const TempDir& dir) {
  std::filesystem::create_directory(dir.File("b"));
  WriteFile(dir.File("b/b.bin"), RandomBytes(100000, 3));
  auto split = RunProgram(PARTIVA_CLI_PATH, {"split", dir.File("b/b.bin"), "--size", "64K", "--par2", "10"});
  EXPECT_EQ(split.exit_status, 0) << split.out;
  return ReadFile(dir.File("b/b.bin.par2"));
}

const ForeignCase kForeign[] = {
    {"a user's own file", [](const TempDir&) { return std::string("my notes, not a PAR2 file\n"); }},
    {"Partiva's index of another set", AnotherSetsIndex},
};

TEST(CliPar2ReplaceTest, AFileThatIsNotThisSetsIsLeftAndTheSplitRefuses) {
  for (const ForeignCase& c : kForeign) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir.File("a.bin"), RandomBytes(300000, 4));
    std::filesystem::create_directory(dir.File("out"));
    const std::string foreign = c.bytes(dir);
    WriteFile(dir.File("out/a.bin.par2"), foreign);
    auto split = RunProgram(PARTIVA_CLI_PATH,
                            {"split", dir.File("a.bin"), "--size", "64K", "--par2", "10", "--out", dir.File("out")});
    EXPECT_EQ(split.exit_status, 1) << split.out;
    EXPECT_NE(split.out.find(kRefusal), std::string::npos) << split.out;
    EXPECT_EQ(ReadFile(dir.File("out/a.bin.par2")), foreign);
    EXPECT_EQ(FileNames(dir.File("out")), std::vector<std::string>{"a.bin.par2"});
  }
}

// A stream's volume names are known only at its end, but its index name is
// known at once: a foreign index stops the split before a byte is read.
TEST(CliPar2ReplaceTest, AFileThatIsNotThisSetsIsLeftAndAStreamSplitRefuses) {
  for (const ForeignCase& c : kForeign) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir.File("a.bin"), RandomBytes(300000, 7));
    std::filesystem::create_directory(dir.File("out"));
    const std::string foreign = c.bytes(dir);
    WriteFile(dir.File("out/a.bin.par2"), foreign);
    const std::string source = dir.File("a.bin");
    auto split = RunProgram(
        PARTIVA_CLI_PATH, {"split", "-", "--size", "64K", "--name", "a.bin", "--par2", "10", "--out", dir.File("out")},
        [&source] {
          const int fd = ::open(source.c_str(), O_RDONLY);
          if (fd >= 0) ::dup2(fd, 0);
        });
    EXPECT_EQ(split.exit_status, 1) << split.out;
    EXPECT_NE(split.out.find(kRefusal), std::string::npos) << split.out;
    EXPECT_EQ(ReadFile(dir.File("out/a.bin.par2")), foreign);
    EXPECT_EQ(FileNames(dir.File("out")), std::vector<std::string>{"a.bin.par2"});
  }
}

TEST(CliPar2ReplaceTest, AFileThatIsNotThisSetsIsLeftAndPar2Refuses) {
  for (const ForeignCase& c : kForeign) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir.File("a.bin"), RandomBytes(300000, 5));
    std::filesystem::create_directory(dir.File("out"));
    auto split = RunProgram(PARTIVA_CLI_PATH, {"split", dir.File("a.bin"), "--size", "64K", "--out", dir.File("out")});
    ASSERT_EQ(split.exit_status, 0) << split.out;
    const std::string foreign = c.bytes(dir);
    WriteFile(dir.File("out/a.bin.par2"), foreign);
    auto par2 = RunProgram(PARTIVA_CLI_PATH, {"par2", dir.File("out/a.bin.info")});
    EXPECT_EQ(par2.exit_status, 1) << par2.out;
    EXPECT_NE(par2.out.find(kRefusal), std::string::npos) << par2.out;
    EXPECT_EQ(ReadFile(dir.File("out/a.bin.par2")), foreign);
  }
}

// This set's own earlier PAR2 files are replaced, by a split and by a run
// for the set, and of the earlier volumes only the new ones' names remain.
TEST(CliPar2ReplaceTest, ThisSetsEarlierPar2FilesAreReplacedWhole) {
  TempDir dir;
  auto par2_names = [&] {
    std::vector<std::string> names;
    for (const std::string& name : FileNames(dir.Path())) {
      if (name.ends_with(".par2")) names.push_back(name);
    }
    return names;
  };
  WriteFile(dir.File("a.bin"), RandomBytes(300000, 6));
  auto first = RunProgram(PARTIVA_CLI_PATH, {"split", dir.File("a.bin"), "--size", "64K", "--par2", "100"});
  ASSERT_EQ(first.exit_status, 0) << first.out;
  auto second = RunProgram(PARTIVA_CLI_PATH, {"split", dir.File("a.bin"), "--size", "64K", "--par2", "5"});
  ASSERT_EQ(second.exit_status, 0) << second.out;
  const std::vector<std::string> at_5 = par2_names();
  auto again = RunProgram(PARTIVA_CLI_PATH, {"par2", dir.File("a.bin.info"), "--share", "5"});
  ASSERT_EQ(again.exit_status, 0) << again.out;
  EXPECT_EQ(par2_names(), at_5);
}

}  // namespace
}  // namespace partiva
