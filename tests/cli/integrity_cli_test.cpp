// The set checks from one end to the other: a split with its SFV file, and
// joins that find the set whole, damaged, incomplete or from another split.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::RunProgram;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CliSetTest : public ::testing::Test {
 protected:
  // src.bin of 2500 bytes split into pieces of 1000 with an SFV file, in a
  // folder where an earlier, longer split left src.bin.0004.
  void SetUp() override {
    testkit::WriteFile(dir_.File("src.bin"), data_);
    testkit::WriteFile(dir_.File("src.bin.0004"), "earlier");
    split_ = RunProgram(PARTIVA_CLI_PATH, {"split", dir_.File("src.bin"), "--size", "1000", "--sfv"});
    ASSERT_EQ(split_.exit_status, 0) << split_.out << split_.err;
    std::filesystem::create_directory(dir_.File("out"));
  }
  testkit::ProgramResult Join(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"join", dir_.File("src.bin.0002"), "--out", dir_.File("out")};
    args.insert(args.end(), more.begin(), more.end());
    return RunProgram(PARTIVA_CLI_PATH, args);
  }
  void Damage(const std::string& name) {
    std::string bytes = testkit::ReadFile(dir_.File(name));
    bytes[10] = static_cast<char>(bytes[10] ^ 1);
    testkit::WriteFile(dir_.File(name), bytes);
  }

  testkit::TempDir dir_;
  std::string data_ = testkit::RandomBytes(2500, 11);
  testkit::ProgramResult split_;
};

TEST_F(CliSetTest, TheSfvFileIsReadByOtherToolsAndTheJoinChecksAgainstTheOriginal) {
  EXPECT_TRUE(Has(split_.out, ": Warning: left in the folder, not part of this split: src.bin.0004. ")) << split_.out;
  const std::string sfv = testkit::ReadFile(dir_.File("src.bin.sfv"));
  EXPECT_TRUE(Has(sfv, "\r\nsrc.bin.0003 ") && sfv.ends_with("\r\n") && !Has(sfv, "src.bin.0004")) << sfv;
  auto cksfv = RunProgram("/usr/bin/cksfv", {"-g", dir_.File("src.bin.sfv")});
  if (cksfv.exit_status == 127) GTEST_SKIP() << "cksfv is not installed";
  EXPECT_EQ(cksfv.exit_status, 0) << cksfv.out << cksfv.err;

  for (const std::vector<std::string>& more : {std::vector<std::string>{}, {"--from-disk"}}) {
    auto join = Join(more);
    EXPECT_EQ(join.exit_status, 0) << join.out;
    std::vector<std::string> lines = testkit::OutputLines(join.out);
    ASSERT_GE(lines.size(), 10u);
    EXPECT_TRUE(lines[7].ends_with(": Left out: src.bin.0004 (not listed in src.bin.info)")) << lines[7];
    // Every check before the naming and the verdict; after it only the
    // elapsed time.
    EXPECT_TRUE(lines[lines.size() - 3].ends_with(": Named: src.bin")) << join.out;
    EXPECT_TRUE(
        lines[lines.size() - 4].ends_with(": Joined file matches src.bin.info and src.bin.sfv, the original's "
                                          "size and checksums."))
        << join.out;
    EXPECT_TRUE(lines[lines.size() - 2].ends_with(": Checksums and sizes match, join SUCCESSFUL!")) << join.out;
    EXPECT_TRUE(lines.back().find("Elapsed Time: ") != std::string::npos);
    EXPECT_EQ(testkit::ReadFile(dir_.File("out/src.bin")), data_);
  }
}

// The copy itself is proved, but the joined file is not the original: no
// SUCCESSFUL anywhere, and an earlier file of the output's name stays.
TEST_F(CliSetTest, ADamagedPieceFailsTheJoinAndSaysWhich) {
  Damage("src.bin.0002");
  testkit::WriteFile(dir_.File("out/src.bin"), "an earlier file");
  auto join = Join();
  EXPECT_EQ(join.exit_status, 1);
  EXPECT_FALSE(Has(join.out, "SUCCESSFUL")) << join.out;
  EXPECT_EQ(testkit::ReadFile(dir_.File("out/src.bin")), "an earlier file");
  EXPECT_EQ(testkit::FileNames(dir_.File("out")), std::vector<std::string>{"src.bin"});
  EXPECT_TRUE(Has(join.out, "gives Source CRC32 ")) << join.out;
  EXPECT_TRUE(Has(join.out, ": src.bin.0002: damaged, CRC-32 ")) << join.out;
  EXPECT_FALSE(Has(join.out, "src.bin.0001: damaged")) << join.out;
  EXPECT_TRUE(Has(join.out, ": Joined file does not match src.bin.info and src.bin.sfv, join FAILED!\n")) << join.out;

  std::filesystem::remove(dir_.File("src.bin.sfv"));
  auto manifest_alone = Join();
  EXPECT_EQ(manifest_alone.exit_status, 1);
  EXPECT_TRUE(Has(manifest_alone.out, " where src.bin.info gives Source CRC32 ")) << manifest_alone.out;
}

TEST_F(CliSetTest, AnIncompleteSetIsNotJoined) {
  const struct {
    const char* what;
    std::function<void()> arrange;
    std::string reason;
  } cases[] = {
      {"a missing piece", [&] { std::filesystem::remove(dir_.File("src.bin.0003")); }, "src.bin.0003: missing"},
      {"a short piece", [&] { testkit::WriteFile(dir_.File("src.bin.0001"), "x"); },
       "src.bin.0001: short, 1 bytes where 1000 are listed"},
      {"a manifest of another set",
       [&] {
         std::string text = testkit::ReadFile(dir_.File("src.bin.info"));
         text.replace(text.find("src.bin.0001\r\n"), 12, "other.0001");
         testkit::WriteFile(dir_.File("src.bin.info"), text);
       },
       "lists '" + dir_.File("other.0001") + "', which is no piece of 'src.bin'"},
  };
  for (const auto& c : cases) {
    SetUp();
    c.arrange();
    auto join = Join();
    EXPECT_EQ(join.exit_status, 1) << c.what;
    EXPECT_TRUE(Has(join.out, c.reason)) << c.what << ": " << join.out;
    EXPECT_TRUE(Has(join.out, "Nothing was joined.") || Has(join.out, "nothing was joined.")) << c.what;
    EXPECT_FALSE(std::filesystem::exists(dir_.File("out/src.bin"))) << c.what;
  }
}

TEST(CliSetNumbersTest, UnpaddedPiecesJoinInNumberOrderAndAGapStopsTheJoin) {
  testkit::TempDir dir;
  std::string data;
  for (int n = 1; n <= 11; ++n) {
    // Of equal sizes, as a splitter makes them: a set of unequal pieces
    // without a list is refused.
    std::string piece = "piece " + std::string(n < 10 ? "0" : "") + std::to_string(n) + ";";
    testkit::WriteFile(dir.File("p." + std::to_string(n)), piece);
    data += piece;
  }
  auto join = RunProgram(PARTIVA_CLI_PATH, {"join", dir.File("p.7")});
  EXPECT_EQ(join.exit_status, 0) << join.out;
  EXPECT_EQ(testkit::ReadFile(dir.File("p")), data);

  std::filesystem::remove(dir.File("p"));
  std::filesystem::remove(dir.File("p.5"));
  auto gap = RunProgram(PARTIVA_CLI_PATH, {"join", dir.File("p.7")});
  EXPECT_EQ(gap.exit_status, 1);
  EXPECT_TRUE(Has(gap.out, "no piece numbered 5 (between p.4 and p.6)")) << gap.out;
  EXPECT_FALSE(std::filesystem::exists(dir.File("p")));
}

// What reaches the disk, seen in the system calls: the pieces' file system
// is flushed before the verdict is printed, and --from-disk drops each
// piece's cached pages before the piece is read back.
TEST(CliDiskTest, FlushBeforeTheVerdictAndReadBackFromTheDisk) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.File("s.bin"), testkit::RandomBytes(3000, 5));
  for (bool from_disk : {false, true}) {
    const std::string trace = dir.File(from_disk ? "trace2" : "trace1");
    std::vector<std::string> args = {"-f",
                                     "-y",
                                     "-s",
                                     "120",
                                     "-o",
                                     trace,
                                     "-e",
                                     "trace=write,pread64,fadvise64,syncfs",
                                     PARTIVA_CLI_PATH,
                                     "split",
                                     dir.File("s.bin"),
                                     "--size",
                                     "1000"};
    if (from_disk) args.push_back("--from-disk");
    auto run = RunProgram("/usr/bin/strace", args, testkit::NoLeakCheckUnderTracer);
    if (run.exit_status == 127) GTEST_SKIP() << "strace is not installed";
    ASSERT_EQ(run.exit_status, 0) << run.err;
    std::vector<std::string> lines = testkit::OutputLines(testkit::ReadFile(trace));
    auto first = [&](auto&& wanted) { return std::find_if(lines.begin(), lines.end(), wanted) - lines.begin(); };
    auto last = [&](long before, auto&& wanted) {
      long found = -1;
      for (long i = 0; i < before; ++i) found = wanted(lines[static_cast<size_t>(i)]) ? i : found;
      return found;
    };
    auto verdict = first([](const std::string& l) { return Has(l, "write(1") && Has(l, "split SUCCESSFUL!"); });
    // A piece is written, and read back, under its temporary name in the
    // run's work folder (".partiva-work.<random>/.s.bin.0001.<n>.partiva-tmp")
    // before it takes its own.
    auto names_piece = [](const std::string& l, const std::string& piece) {
      return Has(l, piece + ">") || Has(l, "/." + piece + ".");
    };
    auto last_piece_write = last(static_cast<long>(lines.size()), [&](const std::string& l) {
      return Has(l, "write(") &&
             (names_piece(l, "s.bin.0001") || names_piece(l, "s.bin.0002") || names_piece(l, "s.bin.0003"));
    });
    ASSERT_GE(last_piece_write, 0);
    auto flush = last(verdict, [](const std::string& l) { return Has(l, "syncfs(") && Has(l, "= 0"); });
    EXPECT_LT(last_piece_write, flush);
    EXPECT_LT(flush, verdict);
    for (const char* piece : {"s.bin.0001", "s.bin.0002", "s.bin.0003"}) {
      auto dropped =
          first([&](const std::string& l) { return names_piece(l, piece) && Has(l, "POSIX_FADV_DONTNEED"); });
      // Read into a buffer of the read-back's own, never through a mapping.
      auto read_back = first([&](const std::string& l) { return Has(l, "pread64(") && names_piece(l, piece); });
      ASSERT_LT(read_back, static_cast<long>(lines.size())) << piece;
      if (from_disk) {
        EXPECT_LT(dropped, read_back) << piece;
      } else {
        EXPECT_EQ(dropped, static_cast<long>(lines.size())) << piece;
      }
    }
    for (int n = 1; n <= 3; ++n) std::filesystem::remove(dir.File("s.bin.000" + std::to_string(n)));
  }
}

}  // namespace
}  // namespace partiva
