// A join stopped in any phase keeps the output as far as whole pieces were
// written, with their journal, and resumes to the file an uninterrupted join
// writes, byte for byte; changed pieces start it over, a damaged kept output
// is copied again from its first bad stretch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "join/join_run.h"
#include "recovery/set_opening.h"
#include "run/kept_work_text.h"
#include "split/split_run.h"
#include "support/file_faults.h"
#include "support/resume_journal.h"
#include "testkit/recording_host.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::RecordingHost;

// Checks that an interrupted join can be picked up again. SetUp splits 300,000 random bytes into
// three pieces, and each test then stops a join by setting its cancel flag from inside a file call
// or as a phase begins. What is left in Out() is read back through WorkFolder and KeptPieces, and
// a later join with a chosen KeptWork must give data_ again. A hook stays armed until
// ClearFileFaults and refers to a flag local to the test, so it has to be cleared before the next
// join; TearDown does so when an assertion leaves early.
class JoinResumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_.File("set"));
    std::filesystem::create_directory(Out());
    data_ = testkit::RandomBytes(300000, 5);
    testkit::WriteFile(dir_.File("data.bin"), data_);
    RecordingHost host;
    CancelFlag cancelled{false};
    SplitSettings split{dir_.File("data.bin"), dir_.File("set"), 100000, 65536, true};
    // A fatal failure here makes gtest skip the test body, so no test runs against a half-made
    // set.
    ASSERT_TRUE(SplitFile(split, host, cancelled).Succeeded());
  }
  void TearDown() override { ClearFileFaults(); }

  std::string Out() const { return dir_.File("joined"); }
  std::string Piece(int number) const { return dir_.File("set/data.bin.000" + std::to_string(number)); }
  // The set as the command line opens it: three pieces of 100,000 bytes,
  // listed by their manifest and SFV file, read in blocks of 64 KiB.
  JoinSettings Settings(KeptWork kept_work = KeptWork::kAsk) const {
    // The set is opened anew on each call, so a piece rewritten between two joins is seen as it is
    // at that moment.
    OpenedSet opened = OpenSet(Piece(1));
    JoinSettings settings{Piece(1), Out(), opened.set.Paths(), 65536, opened.set};
    settings.kept_work = kept_work;
    return settings;
  }
  RunOutcome Resume(RecordingHost& host) const {
    CancelFlag cancelled{false};
    return JoinFiles(Settings(KeptWork::kResume), host, cancelled);
  }
  std::string WorkFolder() const {
    const std::vector<std::string> kept = testkit::WorkFolderNames(Out());
    // An empty string stands for no work folder and also for more than one, so a non-empty result
    // proves there is exactly one.
    return kept.size() == 1 ? Out() + "/" + kept[0] : std::string();
  }
  size_t KeptPieces() const {
    const std::optional<ResumeJournal> journal = ReadResumeJournal(WorkFolder());
    // A journal that cannot be read counts as 0, the same as one without pieces; the tests
    // therefore expect 1 or more after a stop.
    return journal ? journal->pieces.size() : 0;
  }
  // Stops the join as the third piece is first read: two pieces are kept.
  void StopBeforeTheThirdPiece() {
    RecordingHost host;
    CancelFlag cancelled{false};
    // A piece of 100,000 bytes takes two reads of up to 65,536, and the press comes at the first.
    // Nothing of the third piece is written by then, while the first two are whole: 200,000 bytes.
    InjectFileHook({.op = FileOp::Read, .on_call = 1, .path_suffix = "data.bin.0003", .action = [&cancelled] {
                      cancelled = true;
                    }});
    ASSERT_TRUE(JoinFiles(Settings(), host, cancelled).Cancelled());
    ClearFileFaults();
    ASSERT_EQ(KeptPieces(), 2u);
  }

  testkit::TempDir dir_;
  std::string data_;
};

// Each case sets either press or phase, not both. The last two fields give the same progress
// twice, as the journal counts it and as the log words it.
struct StopCase {
  const char* what;
  std::function<void(CancelFlag&)> press;  // Cancel through a file call
  std::optional<RunPhase> phase;           // or as the phase begins
  size_t kept_pieces;
  const char* kept_bytes;
};

// Each case runs a full cycle in one folder: stop, look at what was kept, resume, compare, empty
// the folder.
TEST_F(JoinResumeTest, AStopInAnyPhaseResumesToTheFileOfAWholeJoin) {
  // clang-format off
  const std::vector<StopCase> cases = {
      {"in the middle of the output",
       [](CancelFlag& flag) {
         // The first piece is complete when the second is first read, so one piece is kept:
         // 100,000 / 1024 gives 97.7 KB.
         InjectFileHook({.op = FileOp::Read, .on_call = 1, .path_suffix = "data.bin.0002", .action = [&flag] {
                           flag = true;
                         }});
       },
       std::nullopt, 1, "97.7 KB"},
      {"during the proof", {}, RunPhase::kCheckingJoinedFile, 3, "292 KB"},
      {"just before naming",
       [](CancelFlag& flag) {
         // All three pieces are written before this call, so the resume has nothing left to copy
         // and still has to prove and name the file.
         InjectFileHook({.op = FileOp::Sync, .on_call = 1, .path_suffix = "", .action = [&flag] { flag = true; }});
       },
       std::nullopt, 3, "292 KB"},
  };
  // clang-format on
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingHost stopped;
    CancelFlag cancelled{false};
    if (c.press) c.press(cancelled);
    // The host has to be armed before JoinFiles starts, since the press comes from within the run.
    if (c.phase) stopped.CancelAtPhase(&cancelled, *c.phase);
    ASSERT_TRUE(JoinFiles(Settings(), stopped, cancelled).Cancelled());
    ClearFileFaults();
    EXPECT_EQ(testkit::FinalNames(Out()), std::vector<std::string>{});
    ASSERT_FALSE(WorkFolder().empty());
    EXPECT_EQ(KeptPieces(), c.kept_pieces);
    // The index below subtracts 2 from an unsigned size, which would wrap around on a shorter log.
    // The line looked for is the last but one, as the cancel error closes the log.
    ASSERT_GE(stopped.lines.size(), 2u);
    EXPECT_EQ(RecordingHost::Message(stopped.lines[stopped.lines.size() - 2]),
              "Kept " + std::string(c.kept_bytes) + " of 292 KB of this join for a resume: partiva-cli join '" +
                  Piece(1) + "' --out '" + Out() + "' --resume (--discard removes it)");

    RecordingHost resumed;
    const RunOutcome outcome = Resume(resumed);
    EXPECT_TRUE(outcome.Succeeded()) << outcome.error.value_or("");
    // The prefix ends at the number, so it fits both "1 kept piece" and "3 kept pieces".
    EXPECT_EQ(resumed.CountStartingWith("Resuming the join after " + std::to_string(c.kept_pieces)), 1);
    EXPECT_EQ(resumed.CountStartingWith("Joined file matches data.bin.info and data.bin.sfv"), 1);
    EXPECT_EQ(testkit::ReadFile(Out() + "/data.bin"), data_);
    EXPECT_EQ(testkit::WorkFolderNames(Out()), std::vector<std::string>{});
    // The joined file has to go before the next case, which expects no finished file in the folder
    // after its stop.
    std::filesystem::remove_all(Out());
    std::filesystem::create_directory(Out());
  }
}

TEST_F(JoinResumeTest, AResumeOfAResumeGoesOnFromWhereTheSecondStopped) {
  {
    RecordingHost host;
    CancelFlag cancelled{false};
    InjectFileHook({.op = FileOp::Read, .on_call = 1, .path_suffix = "data.bin.0002", .action = [&cancelled] {
                      cancelled = true;
                    }});
    ASSERT_TRUE(JoinFiles(Settings(), host, cancelled).Cancelled());
    ClearFileFaults();
  }
  ASSERT_EQ(KeptPieces(), 1u);
  {
    RecordingHost host;
    CancelFlag cancelled{false};
    // This run starts with piece 1 kept, copies piece 2 and stops as it reaches piece 3.
    InjectFileHook({.op = FileOp::Read, .on_call = 1, .path_suffix = "data.bin.0003", .action = [&cancelled] {
                      cancelled = true;
                    }});
    ASSERT_TRUE(JoinFiles(Settings(KeptWork::kResume), host, cancelled).Cancelled());
    ClearFileFaults();
  }
  // The journal has to carry the piece of the first run along with the one the second run added: 1
  // + 1 = 2.
  ASSERT_EQ(KeptPieces(), 2u);
  RecordingHost host;
  EXPECT_TRUE(Resume(host).Succeeded());
  EXPECT_EQ(host.CountStartingWith("Resuming the join after 2 kept pieces"), 1);
  EXPECT_EQ(testkit::ReadFile(Out() + "/data.bin"), data_);
}

TEST_F(JoinResumeTest, APieceChangedSinceTheStopStartsOver) {
  StopBeforeTheThirdPiece();
  usleep(20000);  // a file time that can tell the write apart
  // The same bytes are written back, so only the file's stamp differs. That alone must rule out
  // the resume, and the joined file can still be compared with data_.
  testkit::WriteFile(Piece(1), testkit::ReadFile(Piece(1)));
  RecordingHost host;
  EXPECT_TRUE(Resume(host).Succeeded());
  EXPECT_EQ(host.CountStartingWith("The piece '" + Piece(1) +
                                   "' changed since the join was interrupted (it was written to since): the join "
                                   "starts over."),
            1);
  EXPECT_EQ(host.CountStartingWith("Resuming the join"), 0);
  EXPECT_EQ(testkit::ReadFile(Out() + "/data.bin"), data_);
}

TEST_F(JoinResumeTest, ADamagedKeptOutputIsCopiedAgainFromItsFirstBadStretch) {
  StopBeforeTheThirdPiece();
  const std::optional<ResumeJournal> journal = ReadResumeJournal(WorkFolder());
  // The journal gives the temporary's name relative to the work folder, so the path is put
  // together here.
  const std::string kept = WorkFolder() + "/" + journal->pieces.at(0).temporary;
  std::string bytes = testkit::ReadFile(kept);
  // Offset 150,000 lies in the second piece (100,000 to 199,999). Flipping one bit changes the
  // byte whatever it was and leaves the size alone, so only a check of the contents can find it.
  bytes[150000] ^= 0x40;
  testkit::WriteFile(kept, bytes);
  RecordingHost host;
  EXPECT_TRUE(Resume(host).Succeeded());
  EXPECT_EQ(host.CountStartingWith("The kept output does not hold what the journal says from piece 2 on"), 1);
  // The space after "piece" keeps this from matching "pieces": of the two kept pieces only the
  // first may survive.
  EXPECT_EQ(host.CountStartingWith("Resuming the join after 1 kept piece "), 1);
  EXPECT_EQ(testkit::ReadFile(Out() + "/data.bin"), data_);
}

TEST_F(JoinResumeTest, WhatAJoinDoesWithKeptWorkItWasNotToldOf) {
  RecordingHost none;
  // Asking for a resume with nothing kept is an error, not a quiet fresh start.
  EXPECT_EQ(Resume(none).error, "no interrupted join of data.bin in " + Out() + " to resume");
  StopBeforeTheThirdPiece();
  RecordingHost asked;
  CancelFlag cancelled{false};
  // The default, KeptWork::kAsk, neither resumes nor discards: it ends with an error that names
  // both options and leaves the kept work in place. Two pieces make 200,000 / 1024 = 195 KB.
  EXPECT_EQ(JoinFiles(Settings(), asked, cancelled).error,
            "an interrupted join of data.bin in " + Out() +
                " can be resumed (195 KB of 292 KB done): join again with --resume to go on, or with --discard to "
                "start over");
  EXPECT_FALSE(WorkFolder().empty());
  EXPECT_EQ(KeptWorkLines(Out()),
            std::vector<std::string>{"a resumable join of data.bin in this folder: 195 KB of 292 KB"});
  RecordingHost discarded;
  // The flag was never pressed, since StopBeforeTheThirdPiece uses its own, so it can serve this
  // run too.
  EXPECT_TRUE(JoinFiles(Settings(KeptWork::kDiscard), discarded, cancelled).Succeeded());
  EXPECT_EQ(discarded.CountStartingWith("Removed what an interrupted join of data.bin had kept for a resume"), 1);
  EXPECT_EQ(testkit::ReadFile(Out() + "/data.bin"), data_);
  EXPECT_EQ(testkit::WorkFolderNames(Out()), std::vector<std::string>{});
}

// The pieces' paths (any bytes but none lost) and stamps, and a piece that
// was not there, read back as they were written.
TEST(JoinJournalTextTest, TheHeaderOfAJoinReadsBackWithEveryPiece) {
  ResumeHeader header;
  header.run = "join";
  header.source = "set/a b.0001";
  header.target = "out";
  header.stamp = {true, 1, 2, 100, 3, 4};
  header.total = 250;
  header.output = "a b";
  // The second path holds a line break and a backslash, which must neither end an entry early nor
  // come back altered. The third has an empty stamp.
  header.inputs = {
      {"set/a b.0001", {true, 1, 2, 100, 3, 4}}, {"set/a\nb\\.0002", {true, 1, 5, 100, 6, 7}}, {"set/a b.0003", {}}};
  // The round trip is text only, with no file involved, and a header without any finished piece
  // after it must still parse.
  const std::optional<ResumeJournal> read = ParseResumeJournal(JournalHeaderText(header));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->header.output, "a b");
  EXPECT_EQ(read->header.inputs, header.inputs);
  EXPECT_EQ(read->header.total, 250);
}

}  // namespace
}  // namespace partiva
