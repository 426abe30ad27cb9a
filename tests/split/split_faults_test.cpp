// Every way a split can fail, with the log, pieces and manifest each one leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "split/piece_naming.h"
#include "split/split_run.h"
#include "support/file_faults.h"
#include "testkit/file_size_limit.h"
#include "testkit/recording_host.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::ReadFile;
using testkit::RecordingHost;

std::string Stamped(const std::string& message) { return std::string(RecordingHost::kStamp) + ": " + message; }

class SplitFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(Out());
    testkit::WriteFile(Source(), testkit::RandomBytes(3000));
  }
  void TearDown() override { ClearFileFaults(); }

  std::string Source() const { return dir_.File("data.bin"); }
  std::string Out() const { return dir_.File("out"); }
  std::string Piece(int n) const { return PiecePath(Out(), Source(), n); }
  std::string Manifest() const { return ManifestPath(Out(), Source()); }
  // Pieces of 1024 bytes read in blocks of 512: 512 + 512, 512 + 512, 512 + 440.
  SplitSettings Settings() const { return {Source(), Out(), 1024, 512}; }

  void ResetOutput() {
    std::filesystem::remove_all(Out());
    std::filesystem::create_directory(Out());
  }
  testkit::TempDir dir_;
};

struct FaultCase {
  const char* what;
  FileFault fault;
  std::optional<int64_t> reported_target_size;  // a report with this target size, or none
  std::optional<std::string> verdict;           // the verdict line, when a report was written
  std::optional<std::string> error;             // the error line's message, if any
};

// A split that fails leaves nothing a join would take: whatever it wrote is
// removed, and the log says so before the verdict.
TEST_F(SplitFaultTest, EachFailureLeavesItsLogAndNoSet) {
  const std::string eio = "Input/output error";
  const std::string shrunk = "the source file '" + Source() +
                             "' ended after 1024 bytes, but it had 3000 bytes when the split started: it shrank "
                             "during the split";
  const std::string mismatch = "Checksums and sizes do not match, split FAILED!";
  // clang-format off
  const FaultCase cases[] = {
      {"source cannot be opened", {FileOp::Open, 1, "/data.bin", EACCES}, std::nullopt, std::nullopt,
       "cannot open '" + Source() + "': Permission denied"},
      {"piece cannot be created", {FileOp::Create, 1, ".0002", EACCES}, 1024, mismatch,
       "cannot create '" + Piece(2) + "': Permission denied"},
      {"source read fails", {FileOp::Read, 3, "/data.bin", EIO}, 1024, mismatch,
       "error reading '" + Source() + "': " + eio},
      {"piece write fails", {FileOp::Write, 2, ".0002", EIO}, 1536, mismatch,
       "error writing '" + Piece(2) + "': " + eio},
      {"piece length query fails", {FileOp::Length, 1, ".0003", EIO}, 2048, mismatch,
       "cannot get the size of '" + Piece(3) + "': " + eio},
      {"piece close fails", {FileOp::Close, 1, ".0001", EIO}, 1024, mismatch,
       "error closing '" + Piece(1) + "': " + eio},
      // All bytes were written, but a failed close may have lost some.
      {"last piece close fails", {FileOp::Close, 1, ".0003", EIO}, 3000, mismatch,
       "error closing '" + Piece(3) + "': " + eio},
      {"piece write falls short", {FileOp::Write, 2, ".0002", 0, 10}, std::nullopt, std::nullopt,
       std::string(kShortWriteMessage) + " ('" + Piece(2) + "': the system took fewer bytes than it was given)"},
      {"source ends early", {FileOp::Read, 3, "/data.bin", 0, 0, true}, 1024, mismatch, shrunk},
      // The copy is proved, but a set without its manifest is no success.
      {"manifest cannot be created", {FileOp::Create, 1, ".info", EACCES}, 3000,
       "The manifest or SFV file could not be written, split FAILED!",
       "cannot create '" + Manifest() + "': Permission denied"},
      {"read-back fails", {FileOp::Read, 1, ".0002", EIO}, 3000, mismatch, std::nullopt},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetOutput();
    ClearFileFaults();
    InjectFileFault(c.fault);
    RecordingHost host;
    CancelFlag cancelled{false};
    RunOutcome outcome = SplitFile(Settings(), host, cancelled);

    EXPECT_EQ(outcome.error, c.error);
    EXPECT_FALSE(outcome.Cancelled() || outcome.Succeeded());
    EXPECT_EQ(outcome.stop, c.error ? (c.reported_target_size || c.fault.op != FileOp::Write ? StopReason::kError
                                                                                             : StopReason::kShortWrite)
                                    : StopReason::kCheckFailed);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(outcome.Reported(), c.reported_target_size.has_value());
    EXPECT_EQ(host.cancel_enabled, (std::vector<bool>{true, false}));
    if (c.error) {
      EXPECT_EQ(host.lines.back(), Stamped("ERROR: " + *c.error));
    }
    EXPECT_EQ(host.CountStartingWith("Computing target checksum"), c.reported_target_size ? 1 : 0);
    // What it wrote goes, or its whole pieces stay in its work folder for a resume.
    const int kept = host.CountStartingWith("Kept ");
    EXPECT_EQ(host.CountStartingWith("Removed what this split had written") + kept, c.fault.op == FileOp::Open ? 0 : 1);
    EXPECT_EQ(host.CountStartingWith("Checksums and sizes match, split SUCCESSFUL!"), 0);
    if (c.reported_target_size) {
      EXPECT_EQ(host.CountStartingWith("Source Size    : 3000"), 1);
      EXPECT_EQ(host.CountStartingWith("Target Size    : " + std::to_string(*c.reported_target_size)), 1);
      // The verdict, then the elapsed time, then the error line if any: nothing after.
      const size_t verdict_at = host.lines.size() - (c.error ? 3 : 2) - static_cast<size_t>(kept);
      EXPECT_EQ(RecordingHost::Message(host.lines[verdict_at]), *c.verdict);
      EXPECT_EQ(RecordingHost::Message(host.lines[verdict_at + 1]).rfind("Elapsed Time: ", 0), 0u);
    } else {
      EXPECT_EQ(host.CountStartingWith("Elapsed Time: "), 0);
    }
    EXPECT_EQ(testkit::FinalNames(Out()), std::vector<std::string>{});
    EXPECT_EQ(testkit::WorkFolderNames(Out()).size(), static_cast<size_t>(kept));
  }
}

// A manifest that cannot be written whole fails the split and leaves the
// earlier one as it was.
TEST_F(SplitFaultTest, AManifestThatFallsShortFailsTheSplit) {
  testkit::WriteFile(Manifest(), "an earlier manifest");
  InjectFileFault({FileOp::Write, 1, ".info", 0, 5});
  RecordingHost host;
  CancelFlag cancelled{false};
  RunOutcome outcome = SplitFile(Settings(), host, cancelled);
  EXPECT_FALSE(outcome.Succeeded());
  EXPECT_EQ(host.CountStartingWith("Checksums and sizes match, split SUCCESSFUL!"), 0);
  EXPECT_EQ(host.lines.back(),
            Stamped("ERROR: error writing '" + Manifest() + "': the system took fewer bytes than it was given"));
  EXPECT_EQ(testkit::ReadFile(Manifest()), "an earlier manifest");
  EXPECT_EQ(testkit::FinalNames(Out()), std::vector<std::string>{"data.bin.info"});
}

TEST_F(SplitFaultTest, SourcesThatCannotBeOpenedEndAfterTheHeader) {
  std::filesystem::create_directory(dir_.File("folder"));
  ASSERT_EQ(::mkfifo(dir_.File("fifo").c_str(), 0644), 0);  // no writer: opening it would block
  const std::pair<std::string, std::string> cases[] = {
      {dir_.File("missing"), "No such file or directory"},
      {dir_.File("folder"), "Is a directory"},
      {dir_.File("fifo"), "not a regular file"},
      {"/dev/zero", "not a regular file"},  // endless: its pieces would never stop
  };
  for (const auto& [source, reason] : cases) {
    RecordingHost host;
    CancelFlag cancelled{false};
    RunOutcome outcome = SplitFile({source, Out(), 1024, 512}, host, cancelled);
    ASSERT_EQ(host.lines.size(), 8u) << source;
    EXPECT_EQ(host.lines[2], "Source: " + source);
    EXPECT_EQ(host.lines[7], Stamped("ERROR: cannot open '" + source + "': " + reason));
    EXPECT_FALSE(outcome.Reported());
    EXPECT_EQ(host.cancel_enabled.back(), false);
  }
  EXPECT_TRUE(std::filesystem::is_empty(Out()));
}

// Settings no run can use never reach the disk: the log shows only why.
TEST_F(SplitFaultTest, UnusableSettingsAreRefusedBeforeTheRun) {
  const std::string bad_size = " bytes. A piece must be 1 to 2199023254528 bytes.";
  const std::pair<SplitSettings, std::string> cases[] = {
      {{"", Out(), 1024, 512}, "No source file given."},
      {{Source(), "", 1024, 512}, "No output folder given."},
      {{Source(), Out(), 0, 512}, "Invalid split size: 0" + bad_size},
      {{Source(), Out(), -1024, 512}, "Invalid split size: -1024" + bad_size},
      {{Source(), Out(), int64_t{2147483647} * 1024 + 1, 512}, "Invalid split size: 2199023254529" + bad_size},
      {{Source(), Out(), 1024, 0}, "Invalid buffer size: 0 bytes."},
      {{Source(), Out(), 1024, -1048576}, "Invalid buffer size: -1048576 bytes."},
  };
  for (const auto& [settings, message] : cases) {
    SCOPED_TRACE(message);
    RecordingHost host;
    host.lines = {"a line of an earlier run"};
    CancelFlag cancelled{false};
    RunOutcome outcome = SplitFile(settings, host, cancelled);
    EXPECT_EQ(host.lines, std::vector<std::string>{Stamped("ERROR: " + message)});
    EXPECT_EQ(outcome.error, message);
    EXPECT_FALSE(outcome.Reported() || outcome.Cancelled());
  }
  EXPECT_TRUE(std::filesystem::is_empty(Out()));
}

TEST_F(SplitFaultTest, TheHeaderShowsTheBufferThatCouldBeHad) {
  SetAllocationCeiling(90000000);
  RecordingHost host;
  CancelFlag cancelled{false};
  EXPECT_TRUE(SplitFile({Source(), Out(), 104857600, 104857600}, host, cancelled).Succeeded());
  EXPECT_EQ(host.lines[5], "Buffer Size: 84934660 bytes");
}

TEST_F(SplitFaultTest, NoBufferAtAllEndsTheRunBeforeItsHeader) {
  SetAllocationCeiling(50);
  RecordingHost host;
  CancelFlag cancelled{false};
  RunOutcome outcome = SplitFile(Settings(), host, cancelled);
  ASSERT_EQ(host.lines.size(), 1u);
  EXPECT_EQ(host.lines[0].rfind(Stamped("ERROR: Not enough memory"), 0), 0u) << host.lines[0];
  EXPECT_TRUE(outcome.error && !outcome.Reported());
  EXPECT_TRUE(std::filesystem::is_empty(Out()));
}

// Truncates the source while the first piece is being written.
class ShrinkingHost : public RecordingHost {
 public:
  ShrinkingHost(std::string path, uintmax_t size) : path_(std::move(path)), size_(size) {}
  void AddToLog(bool time_stamp, const std::string& message) override {
    RecordingHost::AddToLog(time_stamp, message);
    if (message.starts_with("Writing") && !done_) std::filesystem::resize_file(path_, size_), done_ = true;
  }

 private:
  std::string path_;
  uintmax_t size_;
  bool done_ = false;
};

TEST_F(SplitFaultTest, ASourceThatShrinksEndsTheRunInsteadOfSpinning) {
  ShrinkingHost host(Source(), 1500);
  CancelFlag cancelled{false};
  RunOutcome outcome = SplitFile(Settings(), host, cancelled);
  const std::string message = "the source file '" + Source() +
                              "' ended after 1500 bytes, but it had 3000 bytes when the split started: it shrank "
                              "during the split";
  EXPECT_EQ(outcome.error, message);
  EXPECT_EQ(host.lines.back(), Stamped("ERROR: " + message));
  EXPECT_EQ(host.CountStartingWith("Target Size    : 1500"), 1);
  EXPECT_EQ(host.CountStartingWith("Checksums and sizes do not match, split FAILED!"), 1);
  EXPECT_EQ(testkit::FinalNames(Out()), std::vector<std::string>{});
}

// A file-size limit makes the kernel accept only part of a write: the run must
// stop as a short write, with neither a verdict nor a manifest, and remove
// the piece it cut short.
TEST_F(SplitFaultTest, RealShortWriteFromAFileSizeLimit) {
  testkit::LimitedRunResult child = testkit::RunUnderFileSizeLimit(
      700, [&](RecordingHost& host, CancelFlag& cancelled) { return SplitFile(Settings(), host, cancelled); });
  ASSERT_TRUE(child.exited);
  EXPECT_TRUE(child.has_error);
  EXPECT_FALSE(child.reported);
  EXPECT_FALSE(child.cancelled);
  EXPECT_FALSE(child.cancel_enabled_at_end);
  ASSERT_GE(child.lines.size(), 2u);
  EXPECT_EQ(child.lines[child.lines.size() - 3], Stamped("Writing data.bin.0001 (512 bytes)"));
  EXPECT_EQ(RecordingHost::Message(child.lines[child.lines.size() - 2]).rfind("Removed what this split had written", 0),
            0u);
  EXPECT_EQ(child.lines.back(),
            Stamped(std::string("ERROR: ") + kShortWriteMessage + " ('" + Piece(1) + "': File too large)"));
  EXPECT_EQ(testkit::FileNames(Out()), std::vector<std::string>{});
}

}  // namespace
}  // namespace partiva

namespace partiva {
namespace {

// Links in the output folder: one that is the source (hard or symbolic) is
// refused before anything is written; one to another file is replaced by
// the new piece, and that file keeps its data.
TEST_F(SplitFaultTest, LinksInTheOutputFolderAreNeverWrittenThrough) {
  const std::string data = ReadFile(Source());
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string refused_output;  // empty: the split goes ahead
  };
  namespace fs = std::filesystem;
  const Case cases[] = {
      {"piece 1 a symbolic link to the source", [&] { fs::create_symlink(Source(), Piece(1)); }, Piece(1)},
      {"piece 2 a hard link to the source", [&] { fs::create_hard_link(Source(), Piece(2)); }, Piece(2)},
      {"manifest a hard link to the source", [&] { fs::create_hard_link(Source(), Manifest()); }, Manifest()},
      {"piece 1 a symbolic link to another file", [&] { fs::create_symlink(dir_.File("other"), Piece(1)); }, ""},
      {"piece 3 a hard link to another file", [&] { fs::create_hard_link(dir_.File("other"), Piece(3)); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetOutput();
    testkit::WriteFile(dir_.File("other"), "another file");
    c.make();
    const std::vector<std::string> before = testkit::FileNames(Out());
    RecordingHost host;
    CancelFlag cancelled{false};
    RunOutcome outcome = SplitFile(Settings(), host, cancelled);
    EXPECT_EQ(ReadFile(Source()), data);
    EXPECT_EQ(ReadFile(dir_.File("other")), "another file");
    if (!c.refused_output.empty()) {
      EXPECT_EQ(host.lines.back(),
                Stamped("ERROR: The output file '" + c.refused_output + "' is the source file '" + Source() +
                        "' (a link to it): remove that link or choose another "
                        "output folder."));
      EXPECT_FALSE(outcome.Reported());
      EXPECT_EQ(testkit::FileNames(Out()), before);  // nothing written
    } else {
      EXPECT_TRUE(outcome.Succeeded()) << host.lines.back();
      EXPECT_EQ(ReadFile(Piece(1)) + ReadFile(Piece(2)) + ReadFile(Piece(3)), data);
      EXPECT_FALSE(fs::is_symlink(Piece(1)));
    }
  }
}

// A source that grows during the split: the verdict fails, and the error
// line says why, as for one that shrinks.
TEST_F(SplitFaultTest, ASourceThatGrowsSaysSo) {
  class GrowingSource : public RecordingHost {
   public:
    explicit GrowingSource(std::string path) : path_(std::move(path)) {}
    void AddToLog(bool stamp, const std::string& message) override {
      RecordingHost::AddToLog(stamp, message);
      if (!grown_ && message.starts_with("Reading")) {
        std::ofstream(path_, std::ios::app) << std::string(100, 'x');
        grown_ = true;
      }
    }

   private:
    std::string path_;
    bool grown_ = false;
  };
  GrowingSource host(Source());
  CancelFlag cancelled{false};
  RunOutcome outcome = SplitFile(Settings(), host, cancelled);
  EXPECT_EQ(host.CountStartingWith("Target Size    : 3072"), 1);  // the last piece is filled
  EXPECT_EQ(host.CountStartingWith("Checksums and sizes do not match, split FAILED!"), 1);
  EXPECT_EQ(host.lines.back(), Stamped("ERROR: the source file '" + Source() +
                                       "' had 3000 bytes when the split started, but 3072 bytes were copied: it "
                                       "grew during the split"));
  EXPECT_FALSE(outcome.Succeeded());
}

// A later error takes the error line; the earlier one is logged when it is replaced.
TEST_F(SplitFaultTest, AnErrorReplacedByALaterOneIsLoggedToo) {
  InjectFileFault({FileOp::Write, 2, ".0002", EIO});
  InjectFileFault({FileOp::Close, 1, ".0002", EIO});
  RecordingHost host;
  CancelFlag cancelled{false};
  RunOutcome outcome = SplitFile(Settings(), host, cancelled);
  EXPECT_EQ(host.CountStartingWith("ERROR: error writing '" + Piece(2) + "': Input/output error"), 1);
  EXPECT_EQ(host.lines.back(), Stamped("ERROR: error closing '" + Piece(2) + "': Input/output error"));
  EXPECT_EQ(outcome.error, "error closing '" + Piece(2) + "': Input/output error");
}

}  // namespace
}  // namespace partiva
