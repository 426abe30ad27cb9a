// Whole splits through a recording host: the log, the progress, the pieces and
// the manifest each run leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "run/run_report.h"
#include "split/piece_naming.h"
#include "split/split_manifest.h"
#include "split/split_run.h"
#include "support/crc32.h"
#include "support/file_checksum.h"
#include "support/file_faults.h"
#include "testkit/recording_host.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::ReadFile;
using testkit::RecordingHost;

std::string Hex(const std::string& bytes) {
  return CrcToHex(FinishCrc(UpdateCrcBlock(bytes.data(), bytes.size(), kCrcStart)));
}

std::string Stamped(const std::string& message) { return std::string(RecordingHost::kStamp) + ": " + message; }

// A folder in memory where there is one with room for the test: gigabytes of
// pieces cost a fraction there of what the disk's file system takes.
class MemoryDir {
 public:
  explicit MemoryDir(uintmax_t bytes_needed) {
    std::error_code error;
    bool roomy = std::filesystem::space("/dev/shm", error).available > bytes_needed && !error;
    std::string pattern = roomy ? "/dev/shm/partiva-test-XXXXXX" : fallback_.File("XXXXXX");
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~MemoryDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  testkit::TempDir fallback_;
  std::string path_;
};

class SplitRunTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory(Out()); }
  void TearDown() override { ClearFileFaults(); }

  std::string Source() const { return dir_.File("data.bin"); }
  std::string Out() const { return dir_.File("out"); }
  std::string Piece(int n) const { return PiecePath(Out(), Source(), n); }
  std::string Manifest() const { return ManifestPath(Out(), Source()); }

  RunOutcome Split(int64_t split_size, int32_t buffer = kDefaultMaxBufferSize) {
    return SplitFile({Source(), Out(), split_size, buffer}, host_, cancelled_);
  }

  testkit::TempDir dir_;
  RecordingHost host_;
  CancelFlag cancelled_{false};
};

TEST(PieceNamingTest, FourDigitsAtLeastAndTheTargetAsItStands) {
  EXPECT_EQ(PiecePath("/out", "/data/movie.avi", 1), "/out/movie.avi.0001");
  EXPECT_EQ(PiecePath("/out/", "movie.avi", 9999), "/out//movie.avi.9999");
  EXPECT_EQ(PiecePath("out", "a/b.c/movie", 10000), "out/movie.10000");
  EXPECT_EQ(ManifestPath("/out/", "/data/movie.avi"), "/out//movie.avi.info");
}

TEST_F(SplitRunTest, SplitsIntoFullPiecesAndOneShorterPiece) {
  const std::string data = testkit::RandomBytes(1500);
  testkit::WriteFile(Source(), data);
  const timespec new_year_2020[2] = {{1577836800, 0}, {1577836800, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Source().c_str(), new_year_2020, 0), 0);
  RunOutcome outcome = Split(1024);

  const std::vector<std::string> expected = {
      BannerLine(),
      "Mode: Split",
      "Source: " + Source(),
      "Target: " + Out(),
      "Split Size: 1024 bytes",
      "Buffer Size: 1024 bytes",  // the buffer is never larger than a piece
      "",
      Stamped("Reading data.bin (1024 bytes)"),
      Stamped("Writing data.bin.0001 (1024 bytes)"),
      Stamped("Reading data.bin (1024 bytes)"),  // asks for a whole piece, gets the rest
      Stamped("Writing data.bin.0002 (476 bytes)"),
      Stamped("Computing target checksum"),
      Stamped("Source Checksum: " + Hex(data)),
      Stamped("Target Checksum: " + Hex(data)),
      Stamped("Source Size    : 1500"),
      Stamped("Target Size    : 1500"),
      Stamped("Named: data.bin.info, data.bin.0001, data.bin.0002"),
      Stamped("Checksums and sizes match, split SUCCESSFUL!"),
      Stamped("Elapsed Time: 0hrs, 0mins, 0secs"),
  };
  EXPECT_EQ(host_.lines, expected);
  EXPECT_EQ(host_.ProgressIn(RunPhase::kCopying), (std::vector<int>{0, 34, 68, 84, 100}));
  EXPECT_EQ(host_.cancel_enabled, (std::vector<bool>{true, false}));
  EXPECT_TRUE(outcome.Reported() && outcome.Succeeded());
  EXPECT_FALSE(outcome.Cancelled() || outcome.error);
  EXPECT_EQ(ReadFile(Piece(1)), data.substr(0, 1024));
  EXPECT_EQ(ReadFile(Piece(2)), data.substr(1024));
  EXPECT_FALSE(std::filesystem::exists(Piece(3)));

  const std::string manifest = "The following files were created using:\r\n" + BannerLine() +
                               "\r\n"
                               "partiva.example.org\r\n"
                               "\r\n"
                               "Original File: " +
                               Source() + "\r\n" +
                               "Original Size: 1500 bytes\r\n"
                               "Split Size: 1024 bytes\r\n"
                               "Source CRC32: " +
                               Hex(data) + "\r\n" + "Target CRC32: " + Hex(data) + "\r\n" +
                               "Original Modified: 2020-01-01T00:00:00Z\r\n"
                               "\r\n"
                               "File List:\r\n" +
                               Piece(1) + "\r\n" + Piece(2) + "\r\n";
  EXPECT_EQ(ReadFile(Manifest()), manifest);
}

TEST_F(SplitRunTest, AnExactMultipleMakesNoEmptyLastPiece) {
  testkit::WriteFile(Source(), testkit::RandomBytes(2048));
  EXPECT_TRUE(Split(1024).Succeeded());
  EXPECT_EQ(std::filesystem::file_size(Piece(2)), 1024u);
  EXPECT_FALSE(std::filesystem::exists(Piece(3)));
  EXPECT_EQ(host_.CountStartingWith("Reading"), 2);
}

TEST_F(SplitRunTest, AnEmptySourceMakesNoPieceButAManifest) {
  testkit::WriteFile(Source(), "");
  RunOutcome outcome = Split(10240);
  EXPECT_TRUE(outcome.Succeeded());
  EXPECT_EQ(host_.CountStartingWith("Reading"), 0);
  EXPECT_EQ(host_.CountStartingWith("Source Checksum: 00000000"), 1);
  EXPECT_EQ(host_.CountStartingWith("Target Checksum: 00000000"), 1);
  EXPECT_EQ(host_.CountStartingWith("Target Size    : 0"), 1);
  EXPECT_FALSE(std::filesystem::exists(Piece(1)));
  std::string manifest = ReadFile(Manifest());
  EXPECT_EQ(manifest.substr(manifest.size() - 12), "File List:\r\n");
}

// A scaled 640 MB piece with a 100 MB buffer: full blocks, then one of the rest.
TEST_F(SplitRunTest, APieceIsFilledByFullBlocksAndOneShorterBlock) {
  const std::string data = testkit::RandomBytes(2 * 655360 + 1);
  testkit::WriteFile(Source(), data);
  EXPECT_TRUE(Split(655360, 102400).Succeeded());
  EXPECT_EQ(host_.CountStartingWith("Reading data.bin (102400 bytes)"), 2 * 6 + 1);
  EXPECT_EQ(host_.CountStartingWith("Reading data.bin (40960 bytes)"), 2);
  EXPECT_EQ(host_.CountStartingWith("Writing data.bin.0003 (1 bytes)"), 1);
  EXPECT_EQ(ReadFile(Piece(1)) + ReadFile(Piece(2)) + ReadFile(Piece(3)), data);
}

// A cancelled split leaves nothing that a join would take.
TEST_F(SplitRunTest, CancelStopsAtTheNextTestPointAndRemovesWhatWasWritten) {
  // The log message during which Cancel is pressed: during a Reading line
  // the block just read is not written; during a Writing line the block is
  // written, then the run stops. Either way the block counts for nothing,
  // as in a join.
  const char* cancel_ats[] = {"Reading", "Writing"};
  testkit::WriteFile(Source(), testkit::RandomBytes(3000));
  for (const char* cancel_at : cancel_ats) {
    SCOPED_TRACE(cancel_at);
    std::filesystem::remove_all(Out());
    std::filesystem::create_directory(Out());
    host_ = RecordingHost();
    cancelled_ = false;
    host_.CancelAtMessage(&cancelled_, cancel_at);
    RunOutcome outcome = Split(1024);
    EXPECT_TRUE(outcome.Cancelled());
    EXPECT_FALSE(outcome.Reported());
    EXPECT_EQ(outcome.error, kCancelledMessage);
    EXPECT_EQ(outcome.phase_done, 0);
    EXPECT_EQ(host_.lines.back(), Stamped("ERROR: Operation cancelled."));
    EXPECT_EQ(host_.CountStartingWith("Computing"), 0);
    EXPECT_EQ(host_.CountStartingWith("Elapsed"), 0);
    EXPECT_EQ(host_.cancel_enabled.back(), false);
    EXPECT_EQ(host_.lines[host_.lines.size() - 2],
              Stamped("Removed what this split had written (1 file): a split that does not succeed leaves no set "
                      "behind."));
    EXPECT_EQ(testkit::FileNames(Out()), std::vector<std::string>{});
  }
}

// The run only reads its caller's flag: a press the caller did not clear
// stops it at once, and the flag is as the caller left it.
TEST_F(SplitRunTest, TheRunOnlyReadsItsCallersCancelFlag) {
  testkit::WriteFile(Source(), "abc");
  cancelled_ = true;
  RunOutcome outcome = Split(1024);
  EXPECT_TRUE(outcome.Cancelled() && outcome.stop == StopReason::kCancelled);
  EXPECT_TRUE(cancelled_);
  cancelled_ = false;
  EXPECT_TRUE(Split(1024).Succeeded());
  EXPECT_FALSE(cancelled_);
}

// Splitting again into the same folder replaces the pieces of the same
// names. Of the earlier set's pieces beyond the new count, those its
// manifest (Partiva's) lists with the sizes they have are removed; any other
// file of the set's name stays, and a warning names it just before the
// verdict, which stays SUCCESSFUL.
TEST_F(SplitRunTest, SplittingAgainRemovesOnlyTheEarlierPiecesItsManifestProves) {
  struct Case {
    const char* what;
    std::function<void()> change;  // after the earlier split
    std::vector<std::string> left;
  };
  // clang-format off
  const Case cases[] = {
      {"the manifest proves them all", [] {}, {}},
      {"one piece of another size and a loose one",
       [&] {
         testkit::WriteFile(Piece(4), "changed since");
         testkit::WriteFile(Piece(9), "the user's");
       },
       {"data.bin.0004", "data.bin.0009"}},
      {"no manifest of Partiva's", [&] { testkit::WriteFile(Manifest(), "my own notes\n"); },
       {"data.bin.0003", "data.bin.0004", "data.bin.0005"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Out());
    std::filesystem::create_directory(Out());
    const std::string old_data = testkit::RandomBytes(5000, 1);
    testkit::WriteFile(Source(), old_data);
    ASSERT_TRUE(Split(1024).Succeeded());
    c.change();
    const std::string new_data = testkit::RandomBytes(2000, 2);
    testkit::WriteFile(Source(), new_data);
    host_ = RecordingHost();
    RunOutcome outcome = Split(1024);

    ASSERT_TRUE(outcome.Succeeded());
    EXPECT_EQ(ReadFile(Piece(1)) + ReadFile(Piece(2)), new_data);
    std::vector<std::string> names = {"data.bin.0001", "data.bin.0002", "data.bin.info"};
    names.insert(names.begin() + 2, c.left.begin(), c.left.end());
    EXPECT_EQ(testkit::FileNames(Out()), names);
    const size_t verdict = host_.lines.size() - 2;
    ASSERT_EQ(host_.lines[verdict], Stamped("Checksums and sizes match, split SUCCESSFUL!"));
    if (c.left.empty()) {
      EXPECT_EQ(host_.CountStartingWith("Removed the pieces of an earlier split of data.bin beyond this split's 2, as "
                                        "its manifest listed them: data.bin.0003, data.bin.0004, data.bin.0005"),
                1);
      EXPECT_TRUE(outcome.warnings.empty());
      continue;
    }
    ASSERT_EQ(outcome.warnings.size(), 1u);
    EXPECT_EQ(host_.lines[verdict - 1], Stamped(outcome.warnings[0]));
    std::string named;
    for (const std::string& name : c.left) named += (named.empty() ? "" : ", ") + name;
    EXPECT_EQ(outcome.warnings[0], "Warning: left in the folder, not part of this split: " + named +
                                       ". No manifest of an earlier split lists them as they are; move them away, "
                                       "or a join without data.bin.info may take them for pieces of this set.");
  }
}

TEST_F(SplitRunTest, AnOutputFolderEndingInASlashGivesDoubleSlashPaths) {
  const std::string data = testkit::RandomBytes(1500);
  testkit::WriteFile(Source(), data);
  ASSERT_TRUE(SplitFile({Source(), Out() + "/", 1024, kDefaultMaxBufferSize}, host_, cancelled_).Succeeded());
  EXPECT_EQ(ReadFile(Out() + "/data.bin.0001") + ReadFile(Out() + "/data.bin.0002"), data);
  std::string manifest = ReadFile(Out() + "/data.bin.info");
  EXPECT_NE(manifest.find("File List:\r\n" + Out() + "//data.bin.0001\r\n" + Out() + "//data.bin.0002\r\n"),
            std::string::npos);
}

// Its tests move gigabytes or make thousands of files: the quick suite leaves them out.
using SplitRunSlowTest = SplitRunTest;

TEST_F(SplitRunSlowTest, PieceTenThousandTakesFiveDigits) {
  testkit::WriteFile(Source(), testkit::RandomBytes(10001));
  ASSERT_TRUE(Split(1).Succeeded());
  EXPECT_EQ(ReadFile(Out() + "/data.bin.9999").size(), 1u);
  EXPECT_EQ(ReadFile(Out() + "/data.bin.10001").size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(Out() + "/data.bin.0000"));
}

// Over 4 GiB: sizes, totals and progress are 64-bit; only pieces stay below
// 2^31. A sparse source reads as zeros without taking space.
TEST_F(SplitRunSlowTest, ASourceOverFourGibibytes) {
  // In memory the holes of the source read from the one zero page, and the
  // pieces skip the disk's file system.
  MemoryDir out(uintmax_t{5} << 30);  // the pieces: 4 GiB and some room
  const std::string source = out.Path() + "/data.bin";
  testkit::MakeSparseFile(source, (int64_t{4} << 30) + 3);
  RunOutcome outcome = SplitFile({source, out.Path(), 2147483640, kDefaultMaxBufferSize}, host_, cancelled_);
  EXPECT_TRUE(outcome.Succeeded());
  EXPECT_EQ(host_.CountStartingWith("Source Size    : 4294967299"), 1);
  EXPECT_EQ(host_.CountStartingWith("Target Size    : 4294967299"), 1);
  EXPECT_EQ(std::filesystem::file_size(out.Path() + "/data.bin.0001"), 2147483640u);
  EXPECT_EQ(std::filesystem::file_size(out.Path() + "/data.bin.0002"), 2147483640u);
  EXPECT_EQ(std::filesystem::file_size(out.Path() + "/data.bin.0003"), 19u);
  EXPECT_FALSE(std::filesystem::exists(out.Path() + "/data.bin.0004"));
  // Each full piece: twenty blocks of 100 MB and one of the rest.
  EXPECT_EQ(host_.CountStartingWith("Reading data.bin (104857600 bytes)"), 2 * 20 + 1);
  EXPECT_EQ(host_.CountStartingWith("Reading data.bin (50331640 bytes)"), 2);
  const std::vector<int> copy = host_.ProgressIn(RunPhase::kCopying);
  for (size_t i = 1; i < copy.size(); ++i) EXPECT_LE(copy[i - 1], copy[i]);
  EXPECT_EQ(copy.back(), 100);
}

// Pieces are as private as their source.
TEST_F(SplitRunTest, PiecesTakeTheSourcesPermissionBits) {
  testkit::WriteFile(Source(), testkit::RandomBytes(1500));
  std::filesystem::permissions(Source(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_TRUE(Split(1024).Succeeded());
  for (int n : {1, 2}) {
    struct stat info {};
    ASSERT_EQ(::stat(Piece(n).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << n;
  }
}

// A file that gives its size as 0 but holds data (the files of /proc) is
// read to its end, as cat and the checksum command read it.
TEST_F(SplitRunTest, ASourceThatGivesNoSizeIsReadToItsEnd) {
  const std::string text = testkit::ReadFile("/proc/version");
  ASSERT_GT(text.size(), 64u);
  RunOutcome outcome = SplitFile({"/proc/version", Out(), 64, 4096}, host_, cancelled_);
  ASSERT_TRUE(outcome.Succeeded()) << host_.lines.back();
  std::string joined;
  int n = 1;
  for (; std::filesystem::exists(PiecePath(Out(), "/proc/version", n)); ++n) {
    joined += testkit::ReadFile(PiecePath(Out(), "/proc/version", n));
  }
  EXPECT_EQ(joined, text);
  EXPECT_EQ(n - 1, static_cast<int>((text.size() + 63) / 64));  // no empty last piece
  EXPECT_EQ(host_.CountStartingWith("Source Size    : " + std::to_string(text.size())), 1);
}

// Every listing beside the pieces describes these pieces: an SFV file an
// earlier split wrote goes when this split writes none; another program's
// is left alone and named.
TEST_F(SplitRunTest, AnEarlierSplitsSfvFileDoesNotOutliveItsPieces) {
  testkit::WriteFile(Source(), testkit::RandomBytes(1500, 1));
  SplitSettings with_sfv{Source(), Out(), 1024, kDefaultMaxBufferSize, true};
  ASSERT_TRUE(SplitFile(with_sfv, host_, cancelled_).Succeeded());
  const std::string sfv = Out() + "/data.bin.sfv";
  ASSERT_TRUE(std::filesystem::exists(sfv));

  testkit::WriteFile(Source(), testkit::RandomBytes(1500, 2));
  host_ = RecordingHost();
  ASSERT_TRUE(Split(1024).Succeeded());
  EXPECT_FALSE(std::filesystem::exists(sfv));
  EXPECT_EQ(host_.CountStartingWith("Removed data.bin.sfv, written by an earlier split"), 1);

  testkit::WriteFile(sfv, "data.bin.0001 00000000\r\n");
  host_ = RecordingHost();
  ASSERT_TRUE(Split(1024).Succeeded());
  EXPECT_EQ(testkit::ReadFile(sfv), "data.bin.0001 00000000\r\n");
  EXPECT_EQ(host_.CountStartingWith("data.bin.sfv was not written by Partiva and does not match these pieces"), 1);
}

// Names are outside text: a name the listings cannot carry is refused
// before anything is written, and the log shows it with its control
// characters escaped.
TEST_F(SplitRunTest, ControlCharactersInNamesAreRefusedAndShownEscaped) {
  const std::string source = dir_.File("a\x1b]0;title\a.bin");
  testkit::WriteFile(source, "abc");
  RunOutcome outcome = SplitFile({source, Out(), 1024, 4096}, host_, cancelled_);
  EXPECT_FALSE(outcome.Succeeded() || outcome.Reported());
  ASSERT_EQ(host_.lines.size(), 1u);
  EXPECT_NE(host_.lines[0].find(dir_.File("a\\x1B]0;title\\x07.bin")), std::string::npos) << host_.lines[0];
  EXPECT_EQ(testkit::FileNames(Out()), std::vector<std::string>{});
}

}  // namespace
}  // namespace partiva
