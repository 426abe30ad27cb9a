#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "join/join_page.h"
#include "join/join_run.h"
#include "run/run_report.h"
#include "set/piece_set.h"
#include "split/split_manifest.h"
#include "support/crc32.h"
#include "support/file_faults.h"
#include "testkit/recording_host.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::ReadFile;
using testkit::RecordingHost;
using testkit::WriteFile;
using Lines = std::vector<std::string>;

std::string Stamped(const std::string& message) { return std::string(RecordingHost::kStamp) + ": " + message; }

std::string CrcHexOf(const std::string& bytes) {
  return CrcToHex(FinishCrc(UpdateCrcBlock(bytes.data(), bytes.size(), kCrcStart)));
}

class JoinRunTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory(out_); }
  void TearDown() override { ClearFileFaults(); }

  // Writes the pieces name.0001, name.0002, ... and gives their paths.
  std::vector<std::string> MakePieces(const std::string& name, const std::vector<std::string>& contents) {
    std::vector<std::string> paths;
    for (size_t i = 0; i < contents.size(); ++i) {
      paths.push_back(dir_.File(name + "." + std::to_string(10001 + i).substr(1)));
      WriteFile(paths.back(), contents[i]);
    }
    return paths;
  }

  RunOutcome Join(const std::vector<std::string>& files, int32_t buffer_size, std::string target = "") {
    JoinSettings settings{files.empty() ? "" : files.back(), target.empty() ? out_ : target, files, buffer_size};
    return JoinFiles(settings, host_, cancelled_);
  }

  Lines LinesAfterHeader() const { return Lines(host_.lines.begin() + 7, host_.lines.end()); }

  testkit::TempDir dir_;
  const std::string out_ = dir_.File("out");
  RecordingHost host_;
  CancelFlag cancelled_{false};
};

// Only the piece's own number goes: what the name held before it stays.
TEST(JoinOutputPathTest, DropsOnlyThePieceNumber) {
  struct Case {
    const char* target;
    const char* first_piece;
    const char* output;
  };
  const Case cases[] = {
      {"/out/", "/data/movie.avi.0001", "/out/movie.avi"},
      {"/out", "/data/movie.avi.0001", "/out/movie.avi"},
      {"/out/", "/d/data.7z.001", "/out/data.7z"},
      {"/out/", "/d/app.log.1.0001", "/out/app.log.1"},
      {"/out/", "track07.0001", "/out/track07"},
      {"/out/", "/d/song.mp3.0001", "/out/song.mp3"},
      {"/out/", "/d/2024.0001", "/out/2024"},
      {"/out/", "/d/2024.12.0001", "/out/2024.12"},
      {"/out/", "/d/clip.$1F", "/out/clip"},
      {"/out/", "/d/clip.bin", "/out/clip.bin"},  // no number: the run's overwrite guard refuses it
      {"/out/", "/d/.0001", "/out/"},             // no name at all: the run refuses it
      {"", "/d/a.0001", "a"},                     // the current folder, never the root
  };
  for (const auto& c : cases) EXPECT_EQ(JoinOutputPath(c.target, c.first_piece), c.output) << c.first_piece;
}

// The manifest beside the pieces names the file they were cut from; only its
// file name counts, never its folder.
TEST(JoinOutputPathTest, TheManifestsOriginalFileWins) {
  testkit::TempDir dir;
  auto manifest = [](const std::string& original) {
    return ManifestText({original, 2, 1, 0, 0, {"set.0001", "set.0002"}});
  };
  struct Case {
    std::string original;
    std::string output;
  };
  const Case cases[] = {
      {"/home/u/Movie 1.avi", "/out/Movie 1.avi"},
      {"C:\\Data\\movie.avi", "/out/movie.avi"},
      {"../../etc/passwd", "/out/passwd"},
      {"/home/u/..", "/out/set"},  // no usable name: the pieces' name
      {"", "/out/set"},
  };
  for (const auto& c : cases) {
    testkit::WriteFile(dir.File("set.info"), manifest(c.original));
    EXPECT_EQ(JoinOutputPath("/out/", dir.File("set.0001")), c.output) << c.original;
  }
  testkit::WriteFile(dir.File("set.info"), "no manifest at all");
  EXPECT_EQ(JoinOutputPath("/out/", dir.File("set.0001")), "/out/set");
}

TEST_F(JoinRunTest, CompleteJoinLogsEveryStepAndVerifies) {
  auto pieces = MakePieces("movie.avi", {"HELLO", "abc"});
  RunOutcome outcome = Join(pieces, kBytesPerMb, out_);  // no trailing '/': the run adds it

  const std::string crc = CrcHexOf("HELLOabc");
  const Lines expected = {
      BannerLine(),
      "Mode: Join",
      "Source: " + pieces[1],
      "Target: " + out_ + "/",
      "Split Size: 5 bytes",  // the first piece, not the chosen one
      "Buffer Size: 1048576 bytes",
      "",
      Stamped("Reading movie.avi.0001 (1048576 bytes)"),  // the buffer size, not the piece size
      Stamped("Writing movie.avi (5 bytes)"),
      Stamped("Reading movie.avi.0002 (1048576 bytes)"),
      Stamped("Writing movie.avi (3 bytes)"),
      Stamped("Computing target checksum"),
      Stamped("Source Checksum: " + crc),
      Stamped("Target Checksum: " + crc),
      Stamped("Source Size    : 8"),
      Stamped("Target Size    : 8"),
      Stamped("Named: movie.avi"),
      Stamped("Checksums and sizes match, join SUCCESSFUL!"),
      Stamped("Elapsed Time: 0hrs, 0mins, 0secs"),
  };
  EXPECT_EQ(host_.lines, expected);
  EXPECT_EQ(host_.ProgressIn(RunPhase::kCopying), (std::vector<int>{0, 25, 62, 75, 100}));
  EXPECT_EQ(host_.cancel_enabled, (std::vector<bool>{true, false}));
  EXPECT_EQ(ReadFile(out_ + "/movie.avi"), "HELLOabc");
  EXPECT_TRUE(outcome.Reported() && outcome.Succeeded() && !outcome.Cancelled() && !outcome.error);
}

TEST_F(JoinRunTest, WholeBlocksAndEmptyPiecesNeedNoExtraRead) {
  const std::string block = testkit::RandomBytes(kBytesPerMb, 5);
  auto pieces = MakePieces("w", {block + block, "", block + "z"});
  RunOutcome outcome = Join(pieces, kBytesPerMb);
  EXPECT_EQ(host_.CountStartingWith("Reading w.0001"), 2);  // no empty third read
  EXPECT_EQ(host_.CountStartingWith("Reading w.0002"), 0);  // an empty piece is never read
  EXPECT_EQ(host_.CountStartingWith("Reading w.0003"), 2);
  EXPECT_EQ(host_.CountStartingWith("Writing w (1048576 bytes)"), 3);
  EXPECT_EQ(host_.CountStartingWith("Writing w (1 bytes)"), 1);
  EXPECT_TRUE(outcome.Succeeded());
  EXPECT_EQ(ReadFile(out_ + "/w"), block + block + block + "z");
}

TEST_F(JoinRunTest, BlocksAreAsLargeAsTheGrantedBuffer) {
  SetAllocationCeiling(1000000);  // 1048576 is cut to 943726
  auto pieces = MakePieces("g", {std::string(1000000, 'g'), "h"});
  RunOutcome outcome = Join(pieces, kBytesPerMb);
  EXPECT_EQ(host_.lines[5], "Buffer Size: 943726 bytes");
  EXPECT_EQ(host_.CountStartingWith("Reading g.0001 (943726 bytes)"), 2);
  EXPECT_EQ(host_.CountStartingWith("Writing g (943726 bytes)"), 1);
  EXPECT_EQ(host_.CountStartingWith("Writing g (56274 bytes)"), 1);
  EXPECT_TRUE(outcome.Succeeded());
}

// A cancelled join leaves an earlier file of the output's name as it was, and
// nothing beside it but the work folder it keeps for a resume.
TEST_F(JoinRunTest, CancelStopsBeforeTheNextWrite) {
  struct Case {
    const char* cancel_at;  // Cancel is pressed inside this log line
    const char* last_line;  // the line before the error line
  };
  const Case cases[] = {
      // Pressed between blocks: the next block is read, not written.
      {"Reading c.0002", "Reading c.0002 (4 bytes)"},
      // Pressed during a Writing line: that write still happens, nothing more.
      {"Writing c (4 bytes)", "Writing c (4 bytes)"},
      {"Reading c.0003", "Reading c.0003 (4 bytes)"},
  };
  WriteFile(out_ + "/c", "an earlier c");
  for (const auto& c : cases) {
    RecordingHost host;
    cancelled_ = false;  // each run starts with Cancel unpressed, as the window starts it
    host.CancelAtMessage(&cancelled_, c.cancel_at);
    auto pieces = MakePieces("c", {"1111", "2222", "3333"});
    RunOutcome outcome = JoinFiles({pieces[0], out_, pieces, 4}, host, cancelled_);
    ASSERT_GE(host.lines.size(), 2u) << c.cancel_at;
    EXPECT_EQ(host.lines.back(), Stamped("ERROR: Operation cancelled.")) << c.cancel_at;
    const size_t kept = static_cast<size_t>(host.CountStartingWith("Kept "));
    EXPECT_EQ(RecordingHost::Message(host.lines[host.lines.size() - 2 - kept]), c.last_line) << c.cancel_at;
    EXPECT_EQ(host.CountStartingWith("Computing target checksum"), 0) << c.cancel_at;
    EXPECT_EQ(host.cancel_enabled.back(), false);
    EXPECT_EQ(ReadFile(out_ + "/c"), "an earlier c") << c.cancel_at;
    EXPECT_EQ(testkit::FinalNames(out_), Lines{"c"}) << c.cancel_at;
    EXPECT_EQ(testkit::WorkFolderNames(out_).size(), kept) << c.cancel_at;
    testkit::RemoveWorkFolders(out_);
    EXPECT_TRUE(outcome.Cancelled() && !outcome.Reported() && outcome.error == kCancelledMessage) << c.cancel_at;
  }
}

// The run only reads its caller's flag: a press the caller did not clear
// stops it at once, and the flag is as the caller left it.
TEST_F(JoinRunTest, TheRunOnlyReadsItsCallersCancelFlag) {
  auto pieces = MakePieces("f", {"1", "2"});
  cancelled_ = true;
  RunOutcome outcome = Join(pieces, 16);
  EXPECT_TRUE(outcome.Cancelled() && outcome.stop == StopReason::kCancelled);
  EXPECT_TRUE(cancelled_);
  cancelled_ = false;
  EXPECT_TRUE(Join(pieces, 16).Succeeded());
  EXPECT_FALSE(cancelled_);
}

TEST_F(JoinRunTest, PieceDeletedAfterTheRefreshFailsTheVerdict) {
  auto pieces = MakePieces("d", {"11", "22", "33"});
  JoinPageView page = ComputeJoinPage(pieces[0], out_ + "/", '.');
  std::filesystem::remove(pieces[1]);
  RunOutcome outcome = Join(page.files, 16);

  Lines tail(host_.lines.end() - 5, host_.lines.end());
  EXPECT_EQ(tail[0], Stamped("Target Size    : 2"));
  EXPECT_EQ(tail[1], Stamped("Checksums and sizes do not match, join FAILED!"));
  EXPECT_EQ(RecordingHost::Message(tail[2]).rfind("Elapsed Time: ", 0), 0u);
  EXPECT_EQ(RecordingHost::Message(tail[3]).rfind("Kept 2 bytes of ", 0), 0u);  // the first piece, for a resume
  EXPECT_EQ(tail[4], Stamped("ERROR: cannot open '" + pieces[1] + "': No such file or directory"));
  EXPECT_TRUE(testkit::FinalNames(out_).empty());  // no output under its name
  EXPECT_TRUE(outcome.Reported() && !outcome.Succeeded() && !outcome.Cancelled() && outcome.error);
}

TEST_F(JoinRunTest, PiecesNamedOnlyByTheirNumberAreRefused) {
  auto pieces = MakePieces("", {"1", "2"});
  RunOutcome outcome = Join(pieces, 16);
  EXPECT_EQ(LinesAfterHeader(),
            Lines{Stamped("ERROR: The piece name '.0001' leaves no name for the joined file: rename the pieces.")});
  EXPECT_EQ(host_.cancel_enabled, (std::vector<bool>{true, false}));
  EXPECT_TRUE(!outcome.Reported() && outcome.error);
}

// A piece that is a pipe or folder is refused before the output is touched:
// a pipe without a writer would block the run for good.
// The output takes its name only when complete: an earlier file is replaced
// then, and a symbolic link in its place is replaced, not written through.
TEST_F(JoinRunTest, ACompleteJoinReplacesTheEarlierFileOrLink) {
  auto pieces = MakePieces("r", {"new ", "data"});
  for (const bool link : {false, true}) {
    WriteFile(dir_.File("elsewhere"), "keep me");
    std::filesystem::remove(out_ + "/r");
    if (link) {
      std::filesystem::create_symlink(dir_.File("elsewhere"), out_ + "/r");
    } else {
      WriteFile(out_ + "/r", "an earlier r, longer than the new one");
    }
    EXPECT_TRUE(Join(pieces, 16).Succeeded());
    EXPECT_FALSE(std::filesystem::is_symlink(out_ + "/r"));
    EXPECT_EQ(ReadFile(out_ + "/r"), "new data");
    EXPECT_EQ(ReadFile(dir_.File("elsewhere")), "keep me");
    EXPECT_EQ(testkit::FileNames(out_), Lines{"r"});
  }
}

TEST_F(JoinRunTest, PiecesThatAreNoRegularFilesAreRefused) {
  WriteFile(out_ + "/set", "an earlier file");
  for (const std::string kind : {"fifo", "folder"}) {
    auto pieces = MakePieces("set", {"1", "2", "3"});
    std::filesystem::remove(pieces[1]);
    if (kind == "fifo") {
      ASSERT_EQ(::mkfifo(pieces[1].c_str(), 0644), 0);
    } else {
      std::filesystem::create_directory(pieces[1]);
    }
    RunOutcome outcome = Join(pieces, 16);
    const std::string reason = kind == "fifo" ? "it is not a regular file" : "it is a folder";
    EXPECT_EQ(LinesAfterHeader(), Lines{Stamped("ERROR: cannot join '" + pieces[1] + "': " + reason)});
    EXPECT_TRUE(!outcome.Reported() && outcome.error);
    EXPECT_EQ(ReadFile(out_ + "/set"), "an earlier file");
    std::filesystem::remove(pieces[1]);
  }
}

TEST_F(JoinRunTest, RefusesToWriteOverAPiece) {
  // A first piece without a number is its own output name.
  auto pieces = std::vector<std::string>{dir_.File("h.part"), dir_.File("h.0002")};
  WriteFile(pieces[0], "first");
  WriteFile(pieces[1], "second");
  std::filesystem::create_directory_symlink(dir_.Path(), dir_.File("link"));
  for (const std::string& target : {dir_.Path(), dir_.Path() + "/", dir_.Path() + "/./", dir_.Path() + "//",
                                    dir_.File("out/.."), dir_.File("link")}) {
    RecordingHost host;
    RunOutcome outcome = JoinFiles({pieces[0], target, pieces, 16}, host, cancelled_);
    ASSERT_EQ(host.lines.size(), 8u) << target;
    EXPECT_NE(host.lines[7].find("would overwrite the piece '" + pieces[0] + "'"), std::string::npos) << host.lines[7];
    EXPECT_TRUE(!outcome.Reported() && outcome.error);
    EXPECT_EQ(ReadFile(pieces[0]), "first");
  }
  EXPECT_TRUE(Join(pieces, 16).Succeeded());  // another folder is fine
  EXPECT_EQ(ReadFile(out_ + "/h.part"), "firstsecond");
}

TEST_F(JoinRunTest, FewerThanTwoPiecesOnlyGiveTheNotice) {
  for (const auto& files : {std::vector<std::string>{}, MakePieces("one", {"1"})}) {
    RecordingHost host;
    RunOutcome outcome = JoinFiles({"x", out_, files, 16}, host, cancelled_);
    ASSERT_EQ(host.lines.size(), 8u);
    EXPECT_EQ(host.lines[4], files.empty() ? "Split Size: 0 bytes" : "Split Size: 1 bytes");
    EXPECT_EQ(host.lines[7], "Not enough source files to join!");  // no time stamp
    EXPECT_EQ(host.cancel_enabled, (std::vector<bool>{true, false}));
    EXPECT_TRUE(!outcome.Reported() && !outcome.Succeeded() && !outcome.error);
  }
  EXPECT_TRUE(std::filesystem::is_empty(out_));
}

// A list that names one piece makes it a set: its single piece joins. The
// same piece that nothing lists still gets only the notice.
TEST_F(JoinRunTest, OnePieceJoinsWhenTheSetsListNamesIt) {
  const std::vector<std::string> files = MakePieces("one", {"only piece"});
  for (const bool listed : {false, true}) {
    SCOPED_TRACE(listed ? "listed" : "loose");
    if (listed) WriteFile(dir_.File("one.sfv"), "one.0001 " + CrcHexOf("only piece") + "\r\n");
    RecordingHost host;
    JoinSettings settings{files[0], out_, files, 16, ResolveChosenPiece(files[0])};
    RunOutcome outcome = JoinFiles(settings, host, cancelled_);
    EXPECT_EQ(outcome.Succeeded(), listed);
    EXPECT_EQ(std::filesystem::exists(out_ + "/one"), listed);
    if (listed) {
      EXPECT_EQ(ReadFile(out_ + "/one"), "only piece");
    } else {
      EXPECT_EQ(host.lines.back(), "Not enough source files to join!");
    }
  }
}

TEST_F(JoinRunTest, RefusesABufferOfNoBytes) {
  auto pieces = MakePieces("b", {"1", "2"});
  for (int32_t size : {0, -1}) {
    RecordingHost host;
    host.lines = {"previous run"};
    RunOutcome outcome = JoinFiles({pieces[0], out_, pieces, size}, host, cancelled_);
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_EQ(host.lines[0].rfind(Stamped("ERROR: Invalid buffer size"), 0), 0u) << host.lines[0];
    EXPECT_TRUE(!outcome.Reported() && outcome.error);
  }
  EXPECT_TRUE(std::filesystem::is_empty(out_));
}

// What cannot succeed is refused before a single piece is read.
TEST_F(JoinRunTest, AnOutputNameTakenByAFolderIsRefusedAtOnce) {
  auto pieces = MakePieces("a", {"11", "22"});
  std::filesystem::create_directory(out_ + "/a");
  RunOutcome outcome = Join(pieces, 16);
  EXPECT_FALSE(outcome.Succeeded() || outcome.Reported());
  EXPECT_EQ(outcome.stop, StopReason::kError);
  EXPECT_EQ(host_.CountStartingWith("Reading"), 0);
  EXPECT_EQ(host_.lines.back(),
            Stamped("ERROR: The output file '" + out_ + "/a' cannot be written: a folder of that name is in the way"));
  EXPECT_TRUE(std::filesystem::is_directory(out_ + "/a"));
}

// The joined file is as private as its first piece.
TEST_F(JoinRunTest, TheJoinedFileTakesTheFirstPiecesPermissionBits) {
  auto pieces = MakePieces("p", {"11", "22"});
  std::filesystem::permissions(pieces[0], std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_TRUE(Join(pieces, 16).Succeeded());
  struct stat info {};
  ASSERT_EQ(::stat((out_ + "/p").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace partiva

namespace partiva {
namespace {

// A joined file that cannot take its name (the rename fails, or a folder is
// made at the name after the checks) leaves the earlier file of that name
// byte for byte, and the log says it was not replaced.
TEST_F(JoinRunTest, AJoinThatCannotNameItsOutputLeavesTheEarlierFile) {
  const std::vector<std::string> pieces = MakePieces("movie.avi", {"Hello", "!!!"});
  struct Case {
    const char* what;
    FileFault fault;
  };
  for (const Case& c : {Case{"the rename fails", {FileOp::Rename, 1, "/movie.avi", EIO}},
                        Case{"the folder no longer takes the name", {FileOp::Rename, 1, "/movie.avi", EROFS}}}) {
    SCOPED_TRACE(c.what);
    WriteFile(out_ + "/movie.avi", "the earlier movie");
    host_.lines.clear();
    InjectFileFault(c.fault);
    RunOutcome outcome = Join(pieces, 1048576);
    ClearFileFaults();
    EXPECT_FALSE(outcome.Succeeded());
    EXPECT_EQ(ReadFile(out_ + "/movie.avi"), "the earlier movie");
    // Nothing else, not even the run's work folder with the kept file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out_), std::filesystem::directory_iterator()), 1);
    EXPECT_EQ(host_.CountStartingWith("Named"), 0);
  }
}

}  // namespace
}  // namespace partiva
