// A split stopped in any phase keeps its whole pieces and resumes to the set
// an uninterrupted split writes, byte for byte, which verifies.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "split/split_run.h"
#include "support/file_faults.h"
#include "support/resume_journal.h"
#include "testkit/recording_host.h"
#include "testkit/temp_dir.h"
#include "verify/verify_set.h"

namespace partiva {
namespace {

using testkit::RecordingHost;
using Files = std::map<std::string, std::string>;

// Each test stops a split partway, looks at what stayed in the work folder, then resumes and
// compares the outputs with those of an uninterrupted split. The source lies beside Out(), not in
// it, so a test can wipe the output folder between rounds and split the same bytes again.
class SplitResumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(Out());
    // 300,000 bytes at 100,000 a piece make exactly three full pieces, which the kept counts and
    // KB figures below rely on.
    testkit::WriteFile(Source(), testkit::RandomBytes(300000, 7));
  }
  // The hooks hold references to a test's local cancel flag. Clearing them here covers a test that
  // ends early on an ASSERT, or that clears nothing itself, so no hook outlives its flag into the
  // next test.
  void TearDown() override { ClearFileFaults(); }

  std::string Source() const { return dir_.File("data.bin"); }
  std::string Out() const { return dir_.File("out"); }
  // Three pieces of 100,000 bytes and blocks of 64 KiB, with all outputs asked for.
  SplitSettings Settings(KeptWork kept_work = KeptWork::kAsk, bool from_disk = false) const {
    // The last two values are the recovery pieces and the PAR2 percent, which the resume hint
    // spells as --recovery 2 --par2 10.
    SplitSettings settings{Source(), Out(), 100000, 65536, true, from_disk, 2, 10};
    settings.kept_work = kept_work;
    return settings;
  }
  // The outputs of the set by name, read whole.
  Files Outputs() const {
    Files files;
    // FinalNames leaves out the work folder, so a stopped split shows as an empty map here even
    // while it has kept pieces.
    for (const std::string& name : testkit::FinalNames(Out())) files[name] = testkit::ReadFile(Out() + "/" + name);
    return files;
  }
  // What an uninterrupted split writes, after which the folder is empty again.
  Files Reference() {
    // Call this while nothing is kept in the folder: the default kAsk refuses to split over kept
    // work. Comparing later outputs with this map also demands that two splits of the same source
    // write identical bytes, listings and recovery data included.
    RecordingHost host;
    CancelFlag cancelled{false};
    EXPECT_TRUE(SplitFile(Settings(), host, cancelled).Succeeded());
    Files files = Outputs();
    std::filesystem::remove_all(Out());
    std::filesystem::create_directory(Out());
    return files;
  }
  RunOutcome Resume(RecordingHost& host) {
    CancelFlag cancelled{false};
    // Everything but kept_work must match the stopped split, because a resume with another piece
    // size is refused.
    return SplitFile(Settings(KeptWork::kResume), host, cancelled);
  }
  bool Verifies() const {
    RecordingHost host;
    CancelFlag cancelled{false};
    return VerifySet({Out() + "/data.bin.info"}, host, cancelled).Succeeded();
  }
  std::string WorkFolder() const {
    const std::vector<std::string> kept = testkit::WorkFolderNames(Out());
    // Gives an empty string for no work folder and also for more than one, so a non-empty result
    // means exactly one split is kept.
    return kept.size() == 1 ? Out() + "/" + kept[0] : std::string();
  }
  // The kept piece number's file in the work folder.
  std::string KeptPiece(int number) const {
    // Numbers start at 1, so piece 2 is the journal's entry 1. The caller must first have stopped
    // a split that kept this piece: the journal is used without a check, and at() throws for a
    // piece it does not list.
    const std::optional<ResumeJournal> journal = ReadResumeJournal(WorkFolder());
    return WorkFolder() + "/" + journal->pieces.at(static_cast<size_t>(number - 1)).temporary;
  }

  testkit::TempDir dir_;
};

struct StopCase {
  const char* what;
  // Presses Cancel through a file call of the phase, or as the phase begins.
  std::function<void(CancelFlag&)> press;
  // Set in the cases without a press; the host then raises the flag as this phase begins.
  std::optional<RunPhase> phase;
  // How many piece records the journal must hold after the stop; a piece cut off in the middle
  // does not count.
  int kept_pieces;
};

TEST_F(SplitResumeTest, AStopInAnyPhaseResumesToTheSetOfAWholeSplit) {
  const Files reference = Reference();
  const std::string source = Source();
  // clang-format off
  const std::vector<StopCase> cases = {
      {"in the middle of a piece",
       [source](CancelFlag& flag) {
         // The fourth read of the source comes when piece 1 is whole and piece 2 is not, so one
         // piece is kept.
         InjectFileHook({.op = FileOp::Read, .on_call = 4, .path_suffix = source, .action = [&flag] { flag = true; }});
       },
       std::nullopt, 1},
      {"between pieces",
       [](CancelFlag& flag) {
         // The piece whose close raises the flag is already whole and still gets its record, so
         // two are kept rather than one.
         InjectFileHook({.op = FileOp::Close, .on_call = 1, .path_suffix = "data.bin.0002", .action = [&flag] {
                           flag = true;
                         }});
       },
       std::nullopt, 2},
      {"during the proof", {}, RunPhase::kCheckingPieces, 3},
      {"during the recovery pass", {}, RunPhase::kMakingRecovery, 3},
      {"during the PAR2 pass", {}, RunPhase::kMakingPar2, 3},
      {"just before naming",
       [](CancelFlag& flag) {
         // The first sync of the run comes after all three pieces are written, so nothing of the
         // copy is lost.
         InjectFileHook({.op = FileOp::Sync, .on_call = 1, .path_suffix = "", .action = [&flag] { flag = true; }});
       },
       std::nullopt, 3},
  };
  // clang-format on
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingHost stopped;
    CancelFlag cancelled{false};
    if (c.press) c.press(cancelled);
    if (c.phase) stopped.CancelAtPhase(&cancelled, *c.phase);
    ASSERT_TRUE(SplitFile(Settings(), stopped, cancelled).Cancelled());
    // Without this the stop's hook would still be in place during the resume.
    ClearFileFaults();
    EXPECT_EQ(testkit::FinalNames(Out()), std::vector<std::string>{});
    // An empty path here would leave no journal to read, and the next line uses the journal
    // without a check.
    ASSERT_FALSE(WorkFolder().empty());
    EXPECT_EQ(ReadResumeJournal(WorkFolder())->pieces.size(), static_cast<size_t>(c.kept_pieces));
    // The sizes are in units of 1024 bytes: 100,000 is 97.66 and shows as 97.7, 200,000 is 195.3
    // and shows as 195, and 300,000 is 292.97 but shows as 292.
    const std::string kept_bytes = c.kept_pieces == 3 ? "292 KB" : c.kept_pieces == 2 ? "195 KB" : "97.7 KB";
    ASSERT_GE(stopped.lines.size(), 2u);
    // The hint comes just before the last line, which reports the cancellation. It must repeat
    // every option of the stopped split, so that pasting it resumes with the same settings.
    EXPECT_EQ(RecordingHost::Message(stopped.lines[stopped.lines.size() - 2]),
              "Kept " + kept_bytes + " of 292 KB of this split for a resume: partiva-cli split '" + Source() +
                  "' --size 100000 --out '" + Out() + "' --sfv --recovery 2 --par2 10 --resume (--discard removes it)");

    RecordingHost resumed;
    const RunOutcome outcome = Resume(resumed);
    EXPECT_TRUE(outcome.Succeeded()) << outcome.error.value_or("");
    EXPECT_EQ(resumed.CountStartingWith("Resuming the split after " + std::to_string(c.kept_pieces)), 1);
    EXPECT_EQ(Outputs(), reference);
    EXPECT_TRUE(Verifies());
    EXPECT_EQ(testkit::WorkFolderNames(Out()), std::vector<std::string>{});
    // The next case must start from nothing, or this case's outputs could pass for its own.
    std::filesystem::remove_all(Out());
    std::filesystem::create_directory(Out());
  }
}

// Stops the split at a file call; gives the number of kept pieces.
size_t StopBetweenPieces(const SplitSettings& settings) {
  RecordingHost host;
  CancelFlag cancelled{false};
  // Pieces 1 and 2 are whole at this point: 200,000 of 300,000 bytes, the "195 KB of 292 KB" the
  // tests expect.
  InjectFileHook({.op = FileOp::Close, .on_call = 1, .path_suffix = "data.bin.0002", .action = [&cancelled] {
                    cancelled = true;
                  }});
  SplitFile(settings, host, cancelled);
  ClearFileFaults();
  // This counts the lines that start with "Kept ", not the pieces: a stop that keeps two pieces
  // still gives 1. Callers compare it with 1 to be sure there is work to resume.
  return host.CountStartingWith("Kept ");
}

TEST_F(SplitResumeTest, ASourceChangedSinceTheStopStartsOver) {
  struct Change {
    const char* what;
    std::function<void(std::string&)> change;
  };
  // The first change alters the size, the second leaves it at the same length. The source is not
  // reset between rounds, so the second round splits the 300,004 bytes the first one left.
  const std::vector<Change> changes = {
      {"appended to", [](std::string& data) { data += "more"; }},
      {"one byte overwritten", [](std::string& data) { data[150000] ^= 1; }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(StopBetweenPieces(Settings()), 1u);
    std::string data = testkit::ReadFile(Source());
    c.change(data);
    usleep(20000);  // a file time that can tell the write apart
    testkit::WriteFile(Source(), data);
    RecordingHost host;
    EXPECT_TRUE(Resume(host).Succeeded());
    EXPECT_EQ(host.CountStartingWith("The source '" + Source() + "' changed since the split was interrupted"), 1);
    EXPECT_EQ(host.CountStartingWith("Resuming the split"), 0);
    EXPECT_TRUE(Verifies());
    // Byte 150,000 lies in piece 2, at its offset 50,000, and piece 2 was among the kept ones.
    // Reusing the kept piece would show here as the old byte.
    EXPECT_EQ(testkit::ReadFile(Out() + "/data.bin.0002"), data.substr(100000, 100000));
  }
}

TEST_F(SplitResumeTest, AKeptPieceDamagedOnTheDiskIsWrittenAgain) {
  const Files reference = Reference();
  ASSERT_EQ(StopBetweenPieces(Settings()), 1u);
  std::string piece = testkit::ReadFile(KeptPiece(2));
  // Flipping one bit keeps the piece's name and length, so only a check of its content can find
  // the damage.
  piece[99] ^= 0x40;
  testkit::WriteFile(KeptPiece(2), piece);
  RecordingHost host;
  EXPECT_TRUE(Resume(host).Succeeded());
  EXPECT_EQ(host.CountStartingWith("The kept piece 2 does not hold what the journal says"), 1);
  // The space after "piece" keeps the prefix from matching "pieces". Piece 1 is still used; only
  // piece 2 is dropped.
  EXPECT_EQ(host.CountStartingWith("Resuming the split after 1 kept piece "), 1);
  EXPECT_EQ(Outputs(), reference);
  EXPECT_TRUE(Verifies());
}

// Piece 2's file is whole on the disk, but without a whole record it does not count, so the resume
// goes on after piece 1.
TEST_F(SplitResumeTest, AJournalCutInARecordIsReadToItsLastWholeRecord) {
  const Files reference = Reference();
  ASSERT_EQ(StopBetweenPieces(Settings()), 1u);
  const std::string journal = WorkFolder() + "/resume-journal";
  const std::string text = testkit::ReadFile(journal);
  testkit::WriteFile(journal, text.substr(0, text.size() - 7));  // into piece 2's record
  RecordingHost host;
  EXPECT_TRUE(Resume(host).Succeeded());
  EXPECT_EQ(host.CountStartingWith("Resuming the split after 1 kept piece "), 1);
  EXPECT_EQ(Outputs(), reference);
}

// The steps build on each other: the work kept by the one stop must survive two refusals, so that
// the discard at the end still has something to remove.
TEST_F(SplitResumeTest, ChoicesForKeptWork) {
  RecordingHost none;
  CancelFlag cancelled{false};
  // With nothing kept, asking to resume is an error and does not quietly become a fresh split.
  EXPECT_FALSE(SplitFile(Settings(KeptWork::kResume), none, cancelled).Succeeded());
  EXPECT_EQ(RecordingHost::Message(none.lines.back()),
            "ERROR: no interrupted split of data.bin in " + Out() + " to resume");

  ASSERT_EQ(StopBetweenPieces(Settings()), 1u);
  RecordingHost asked;
  EXPECT_FALSE(SplitFile(Settings(), asked, cancelled).Succeeded());
  EXPECT_EQ(RecordingHost::Message(asked.lines.back()),
            std::string("ERROR: an interrupted split of data.bin in " + Out() +
                        " can be resumed (195 KB of 292 KB done): split again with "
                        "--resume to go on, or with --discard to start over"));
  SplitSettings other = Settings(KeptWork::kResume);
  other.split_size = 1 << 20;
  RecordingHost differs;
  EXPECT_FALSE(SplitFile(other, differs, cancelled).Succeeded());
  EXPECT_EQ(RecordingHost::Message(differs.lines.back()),
            std::string("ERROR: the interrupted split of data.bin used pieces of 100000 "
                        "bytes: resume with --size 100000, or --discard"));
  ASSERT_EQ(testkit::WorkFolderNames(Out()).size(), 1u) << "a refusal keeps the kept work";

  RecordingHost discarded;
  EXPECT_TRUE(SplitFile(Settings(KeptWork::kDiscard), discarded, cancelled).Succeeded());
  EXPECT_EQ(discarded.CountStartingWith("Removed what an interrupted split of data.bin had kept"), 1);
  EXPECT_EQ(testkit::WorkFolderNames(Out()), std::vector<std::string>{});
}

// Stops the split as piece number closes.
void StopAtClose(const SplitSettings& settings, const std::string& piece) {
  RecordingHost host;
  CancelFlag cancelled{false};
  InjectFileHook(
      {.op = FileOp::Close, .on_call = 1, .path_suffix = piece, .action = [&cancelled] { cancelled = true; }});
  // The outcome is dropped; the caller reads the journal to see what the stop kept.
  SplitFile(settings, host, cancelled);
  ClearFileFaults();
}

TEST_F(SplitResumeTest, AResumeOfAResume) {
  const Files reference = Reference();
  ASSERT_EQ(StopBetweenPieces(Settings()), 1u);
  StopAtClose(Settings(KeptWork::kResume), "data.bin.0003");
  // The second run wrote only piece 3 itself, so its journal must carry over the records of pieces
  // 1 and 2 from the first.
  EXPECT_EQ(ReadResumeJournal(WorkFolder())->pieces.size(), 3u);
  RecordingHost host;
  EXPECT_TRUE(Resume(host).Succeeded());
  EXPECT_EQ(host.CountStartingWith("Resuming the split after 3 kept pieces"), 1);
  EXPECT_EQ(Outputs(), reference);
}

TEST_F(SplitResumeTest, AStreamKeepsNothingAndSaysSo) {
  const int stream = ::open(Source().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(stream, 0);
  // Here the source is only the name for the outputs; the bytes come from the descriptor set
  // below, which the test opens and closes itself.
  SplitSettings settings{"data.bin", Out(), 100000, 65536};
  settings.source_stream = stream;
  RecordingHost host;
  CancelFlag cancelled{false};
  // The same stop keeps two pieces when the source is a file.
  InjectFileHook({.op = FileOp::Close, .on_call = 1, .path_suffix = "data.bin.0002", .action = [&cancelled] {
                    cancelled = true;
                  }});
  EXPECT_TRUE(SplitFile(settings, host, cancelled).Cancelled());
  ::close(stream);
  EXPECT_EQ(RecordingHost::Message(host.lines[host.lines.size() - 2]),
            "A split of standard input keeps nothing for a resume: a stream cannot be read again.");
  EXPECT_EQ(testkit::FileNames(Out()), std::vector<std::string>{});
}

// A resume that cannot write its journal anew fails and keeps the kept work
// as it was, for a later resume.
TEST_F(SplitResumeTest, AResumeThatFailsEarlyKeepsTheKeptWork) {
  const Files reference = Reference();
  ASSERT_EQ(StopBetweenPieces(Settings()), 1u);
  // A directory under this name keeps a file from being created there. Unlike permission bits,
  // that also holds when the tests run as root.
  const std::string blocker = WorkFolder() + "/resume-journal.new";
  std::filesystem::create_directory(blocker);
  RecordingHost failed;
  EXPECT_FALSE(Resume(failed).Succeeded());
  EXPECT_EQ(failed.CountStartingWith("Kept 195 KB of 292 KB of this split for a resume"), 1);
  std::filesystem::remove(blocker);
  RecordingHost host;
  EXPECT_TRUE(Resume(host).Succeeded());
  EXPECT_EQ(host.CountStartingWith("Resuming the split after 2 kept pieces"), 1);
  EXPECT_EQ(Outputs(), reference);
}

TEST_F(SplitResumeTest, VerifyListsAKeptSplit) {
  ASSERT_EQ(StopBetweenPieces(Settings()), 1u);
  // The file given to VerifySet belongs to no split and is no manifest, so its outcome is ignored:
  // the note about the kept split must appear anyway.
  testkit::WriteFile(Out() + "/other.bin.info", "not a manifest");
  RecordingHost host;
  CancelFlag cancelled{false};
  VerifySet({Out() + "/other.bin.info"}, host, cancelled);
  EXPECT_EQ(host.CountStartingWith("a resumable split of data.bin in this folder: 195 KB of 292 KB"), 1);
}

TEST(ResumeJournalTest, ACutJournalNeverClaimsARecordItDoesNotHoldWhole) {
  ResumeHeader header{"split", "a.bin", "out", {true, 1, 2, 300, 4, 5}, 300, {{"size", "100"}}, {}, {}};
  std::string text = JournalHeaderText(header);
  const size_t header_size = text.size();
  std::vector<size_t> ends;
  for (int64_t n = 1; n <= 3; ++n) {
    text += JournalPieceText(
        {n, 100, 0x1234u + static_cast<uint32_t>(n), ".a.bin.000" + std::to_string(n) + ".1.partiva-tmp"});
    // ends[i] is the length of the text up to and including the record of piece i + 1.
    ends.push_back(text.size());
  }
  EXPECT_EQ(ParseResumeJournal(text)->pieces.size(), 3u);
  EXPECT_EQ(ParseResumeJournal(text)->header.stamp, header.stamp);
  // Tries every shorter prefix. A cut inside the header gives no journal at all, and a cut right
  // after it gives a journal with no pieces. A cut at ends[0] gives one piece, one byte less gives
  // none.
  for (size_t cut = 0; cut < text.size(); ++cut) {
    const std::optional<ResumeJournal> read = ParseResumeJournal(std::string_view(text).substr(0, cut));
    if (cut < header_size) {
      EXPECT_FALSE(read) << cut;
      continue;
    }
    ASSERT_TRUE(read) << cut;
    size_t whole = 0;
    while (whole < ends.size() && ends[whole] <= cut) ++whole;
    EXPECT_EQ(read->pieces.size(), whole) << cut;
  }
  std::string flipped = text;
  flipped[ends[0] + 8] ^= 1;  // in piece 2's record
  // Reading stops at the first bad record, so piece 3 is dropped too, although its own record is
  // intact.
  EXPECT_EQ(ParseResumeJournal(flipped)->pieces.size(), 1u);
}

// A split killed at a file call drawn from a printed seed resumes, once, to a
// set that verifies.
TEST_F(SplitResumeTest, AKillAtAnyFileCallResumesOnceToASetThatVerifies) {
  // Counts the writes of one whole split to know the range to draw from. The hook is sticky so
  // that it fires on each write, not just the first, and the counter is atomic because writes may
  // come from more than one thread.
  std::atomic<int> calls{0};
  InjectFileHook(
      {.op = FileOp::Write, .on_call = 1, .path_suffix = "", .action = [&calls] { ++calls; }, .sticky = true});
  const Files reference = Reference();
  ClearFileFaults();
  const int total = calls.load();
  ASSERT_GT(total, 5);
  // PARTIVA_KILL_SEED runs a printed seed again.
  const char* given = std::getenv("PARTIVA_KILL_SEED");
  const unsigned seed = given ? static_cast<unsigned>(std::stoul(given)) : std::random_device{}();
  std::cout << "kill loop seed: " << seed << "\n";
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 draw(seed);
  for (int round = 0; round < 6; ++round) {
    // Both ends are included, so a draw can hit the very first write. Even then the folder must
    // hold enough for the resume below to succeed.
    const int kill_at = std::uniform_int_distribution<int>(1, total)(draw);
    SCOPED_TRACE("killed at write " + std::to_string(kill_at));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Set after the fork, so the hook exists only in the child. SIGKILL cannot be caught: no
      // cleanup runs, and the resume has only what had reached the files.
      InjectFileHook({.op = FileOp::Write, .on_call = kill_at, .path_suffix = "", .action = [] { raise(SIGKILL); }});
      RecordingHost host;
      CancelFlag cancelled{false};
      // Reached only if the kill did not happen. _exit keeps the child from returning into the
      // test loop or flushing output buffers it copied from the parent.
      _exit(SplitFile(Settings(), host, cancelled).Succeeded() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child that ended by itself would leave a finished or failed split, and the round would
    // prove nothing about a kill.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    RecordingHost host;
    const RunOutcome outcome = Resume(host);
    EXPECT_TRUE(outcome.Succeeded()) << outcome.error.value_or("");
    EXPECT_EQ(Outputs(), reference);
    EXPECT_TRUE(Verifies());
    std::filesystem::remove_all(Out());
    std::filesystem::create_directory(Out());
  }
}

}  // namespace
}  // namespace partiva
