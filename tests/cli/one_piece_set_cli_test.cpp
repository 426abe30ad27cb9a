// A file smaller than the piece size splits into one piece and its list:
// that set joins, into a file and into standard output, and verifies like
// any other. One numbered file that nothing lists is still no set.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::ReadFile;
using testkit::RunProgram;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(CliOnePieceSetTest, JoinsIntoAFileAndStandardOutputAndVerifies) {
  const struct {
    const char* what;
    std::vector<std::string> split_options;
    const char* removed;  // a list taken away after the split
    const char* lists;    // as the verify names them
  } cases[] = {
      {"manifest", {}, nullptr, "x.bin.info"},
      {"manifest and SFV", {"--sfv"}, nullptr, "x.bin.info and x.bin.sfv"},
      {"SFV only", {"--sfv"}, "x.bin.info", "x.bin.sfv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::TempDir dir;
    const std::string data = testkit::RandomBytes(3000, 8);
    std::filesystem::create_directory(dir.File("set"));
    std::filesystem::create_directory(dir.File("out"));
    testkit::WriteFile(dir.File("x.bin"), data);
    std::vector<std::string> split = {"split", dir.File("x.bin"), "--size", "1M", "--out", dir.File("set")};
    split.insert(split.end(), c.split_options.begin(), c.split_options.end());
    auto made = RunProgram(PARTIVA_CLI_PATH, split);
    ASSERT_EQ(made.exit_status, 0) << made.out << made.err;
    ASSERT_EQ(ReadFile(dir.File("set/x.bin.0001")), data);
    ASSERT_FALSE(std::filesystem::exists(dir.File("set/x.bin.0002")));
    if (c.removed) std::filesystem::remove(dir.File("set/") + c.removed);
    const std::string piece = dir.File("set/x.bin.0001");

    auto join = RunProgram(PARTIVA_CLI_PATH, {"join", piece, "--out", dir.File("out")});
    EXPECT_EQ(join.exit_status, 0) << join.out << join.err;
    EXPECT_TRUE(Has(join.out, ": Checksums and sizes match, join SUCCESSFUL!")) << join.out;
    EXPECT_TRUE(ReadFile(dir.File("out/x.bin")) == data);

    auto stream = RunProgram(PARTIVA_CLI_PATH, {"join", piece, "--stdout"});
    EXPECT_EQ(stream.exit_status, 0) << stream.err;
    EXPECT_TRUE(stream.out == data);

    auto verify = RunProgram(PARTIVA_CLI_PATH, {"verify", piece});
    EXPECT_EQ(verify.exit_status, 0) << verify.out << verify.err;
    EXPECT_TRUE(Has(verify.out, ": Checking 1 piece listed in " + std::string(c.lists) + "\n")) << verify.out;
  }
}

// Without a list a single numbered file may be anything: each run refuses
// it, and no file is written.
TEST(CliOnePieceSetTest, ALooseFileWithoutAListIsRefused) {
  testkit::TempDir dir;
  std::filesystem::create_directory(dir.File("out"));
  testkit::WriteFile(dir.File("solo.0001"), "one loose file");
  const std::string piece = dir.File("solo.0001");

  auto join = RunProgram(PARTIVA_CLI_PATH, {"join", piece, "--out", dir.File("out")});
  EXPECT_EQ(join.exit_status, 1);
  EXPECT_EQ(join.err, "partiva-cli: join: '" + piece + "': Only 1 file found!\n");

  auto stream = RunProgram(PARTIVA_CLI_PATH, {"join", piece, "--stdout"});
  EXPECT_EQ(stream.exit_status, 1);
  EXPECT_EQ(stream.out, "");
  EXPECT_TRUE(Has(stream.err, "has no manifest, SFV file or recovery pieces")) << stream.err;

  auto verify = RunProgram(PARTIVA_CLI_PATH, {"verify", piece});
  EXPECT_EQ(verify.exit_status, 1);
  EXPECT_TRUE(Has(verify.out + verify.err, "there is nothing to check them against")) << verify.out << verify.err;

  EXPECT_TRUE(std::filesystem::is_empty(dir.File("out")));
}

}  // namespace
}  // namespace partiva
