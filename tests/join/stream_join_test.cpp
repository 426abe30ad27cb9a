// Joins into a stream: every mode of checking lets out only bytes it has
// checked, stops the stream at the first that fails, and the run succeeds
// only when the whole stream matches the set's listings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "join/stream_join.h"
#include "set/sfv_file.h"
#include "split/split_run.h"
#include "support/file_faults.h"
#include "support/stream_output.h"
#include "testkit/recording_host.h"
#include "testkit/recovery_split.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::ReadFile;
using testkit::WriteFile;

constexpr int64_t kMiB = 1 << 20;

class StreamJoinTest : public ::testing::Test {
 protected:
  void TearDown() override { ClearFileFaults(); }

  // Joins the set of split into the file "stream" beside it; gives what came out.
  std::string Join(const testkit::RecoverySplit& split, const std::string& chosen = "orig.bin.0001") {
    const std::string path = split.dir.File("stream");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    outcome_ = JoinToStream({split.SetPath(chosen), fd}, host_, cancelled_);
    ::close(fd);
    return ReadFile(path);
  }
  std::string Log() const {
    std::string log;
    for (const std::string& line : host_.lines) log += line + "\n";
    return log;
  }

  testkit::RecordingHost host_;
  CancelFlag cancelled_{false};
  RunOutcome outcome_;
};

// Eight and a half MiB in pieces of three: stripes end inside pieces and a
// piece ends inside a stripe.
constexpr int64_t kSize = 8 * kMiB + kMiB / 2;
constexpr int64_t kPiece = 3 * kMiB;

// Each mode of checking, chosen by what lies beside the pieces, joins the
// whole set, says what it checked the bytes against, and logs one Reading
// and one Writing line a piece, each with the piece's length.
TEST_F(StreamJoinTest, EachModeJoinsTheWholeSet) {
  struct Case {
    int32_t recovery;
    const char* removed;  // a listing taken away, or nullptr
    const char* basis;
  };
  for (const Case& c : {Case{1, nullptr, "the recovery pieces and orig.bin.info and orig.bin.sfv"},
                        Case{0, "orig.bin.sfv", "orig.bin.info"}, Case{0, "orig.bin.info", "orig.bin.sfv"}}) {
    SCOPED_TRACE(c.basis);
    testkit::RecoverySplit split(kSize, kPiece, c.recovery);
    if (c.removed) split.Remove(c.removed);
    EXPECT_TRUE(Join(split, "orig.bin.0003") == split.data);
    EXPECT_TRUE(outcome_.Succeeded()) << Log();
    EXPECT_EQ(outcome_.verdict, "Every byte written to standard output (" + std::to_string(kSize) +
                                    " bytes) was checked against " + c.basis + ", join SUCCESSFUL!");
    EXPECT_EQ(host_.CountStartingWith("Reading"), 3) << Log();
    EXPECT_EQ(host_.CountStartingWith("Reading orig.bin.0002 (3145728 bytes)"), 1) << Log();
    EXPECT_EQ(host_.CountStartingWith("Reading orig.bin.0003 (2621440 bytes)"), 1) << Log();
    EXPECT_EQ(host_.CountStartingWith("Writing"), 3) << Log();
    EXPECT_EQ(host_.CountStartingWith("Writing standard output (3145728 bytes)"), 2) << Log();
    EXPECT_EQ(host_.CountStartingWith("Writing standard output (2621440 bytes)"), 1) << Log();
  }
}

// Cancel pressed as a piece begins (at its Reading line) lets no byte of it
// out, in every mode: the stream ends with the pieces before it.
TEST_F(StreamJoinTest, ACancelLetsNothingMoreOut) {
  for (int32_t recovery : {1, 0}) {
    for (const char* removed : {"orig.bin.sfv", "orig.bin.info"}) {
      SCOPED_TRACE(std::to_string(recovery) + " recovery pieces, without " + removed);
      testkit::RecoverySplit split(kSize, kPiece, recovery);
      split.Remove(removed);
      cancelled_ = false;
      host_.CancelAtMessage(&cancelled_, "Reading orig.bin.0002");
      EXPECT_TRUE(Join(split) == split.data.substr(0, kPiece));
      EXPECT_EQ(outcome_.stop, StopReason::kCancelled) << Log();
      EXPECT_EQ(outcome_.error, "Operation cancelled.");
    }
  }
}

// A damaged stretch never reaches the stream: with recovery pieces it is
// rebuilt, or, where too much of its group is damaged, the stream stops
// before its stripe; with an SFV file it stops before the damaged piece;
// with only a manifest nothing at all goes out.
TEST_F(StreamJoinTest, ADamagedStretchNeverGoesOut) {
  {
    testkit::RecoverySplit split(kSize, kPiece, 1);
    split.Damage("orig.bin.0002", kMiB + 5);
    EXPECT_TRUE(Join(split) == split.data);
    EXPECT_TRUE(outcome_.Succeeded()) << Log();
    EXPECT_EQ(host_.CountStartingWith("Rebuilt orig.bin.0002, bytes 1048576 to 2097151"), 1) << Log();
    split.Damage("orig.bin.0003", kMiB + 7);  // the same stripe of the same group: beyond one recovery piece
    EXPECT_TRUE(Join(split) == split.data.substr(0, kPiece + kMiB));
    EXPECT_EQ(outcome_.stop, StopReason::kError);
    EXPECT_EQ(outcome_.verdict,
              "Standard output stopped after " + std::to_string(kPiece + kMiB) + " bytes, join FAILED!");
  }
  {
    testkit::RecoverySplit split(kSize, kPiece, 0);
    split.Remove("orig.bin.info");
    split.Damage("orig.bin.0002", 2 * kMiB + 9);
    EXPECT_TRUE(Join(split) == split.data.substr(0, kPiece));
    EXPECT_EQ(outcome_.stop, StopReason::kCheckFailed);
  }
  {
    testkit::RecoverySplit split(kSize, kPiece, 0);
    split.Remove("orig.bin.sfv");
    split.Damage("orig.bin.0003", 3);
    EXPECT_TRUE(Join(split) == "");
    EXPECT_EQ(outcome_.stop, StopReason::kCheckFailed);
    EXPECT_EQ(outcome_.verdict, "Nothing was written to standard output, join FAILED!");
  }
}

// A piece that changes after its check (between the passes) is caught at
// its first changed stripe, also where it now ends early (inside a stripe
// or at its start): only the stripes before it went out.
TEST_F(StreamJoinTest, APieceChangedAfterItsCheckStopsTheStream) {
  struct Case {
    const char* what;
    std::function<void(const testkit::RecoverySplit&)> change;
  };
  const std::vector<Case> cases = {
      {"a damaged byte", [](const testkit::RecoverySplit& split) { split.Damage("orig.bin.0002", kMiB + 1); }},
      {"cut inside the stripe",
       [](const testkit::RecoverySplit& split) {
         WriteFile(split.SetPath("orig.bin.0002"), split.data.substr(kPiece, kMiB + 10));
       }},
      {"cut at the stripe's start",
       [](const testkit::RecoverySplit& split) {
         WriteFile(split.SetPath("orig.bin.0002"), split.data.substr(kPiece, kMiB));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearFileFaults();
    testkit::RecoverySplit split(kSize, kPiece, 0);
    split.Remove("orig.bin.sfv");
    // The second open of the piece is the pass that writes it.
    InjectFileHook({FileOp::Open, 2, "orig.bin.0002", [&] { c.change(split); }});
    EXPECT_TRUE(Join(split) == split.data.substr(0, kPiece + kMiB));
    EXPECT_EQ(outcome_.error,
              "orig.bin.0002 changed after it was checked: bytes 1048576 to 2097151 are not what "
              "the check read");
    EXPECT_EQ(outcome_.verdict,
              "Standard output stopped after " + std::to_string(kPiece + kMiB) + " bytes, join FAILED!");
  }
}

// Loose pieces have nothing to check their bytes against, and a set a join
// would refuse is refused too: nothing is written.
TEST_F(StreamJoinTest, ASetWithNothingToCheckAgainstIsRefused) {
  testkit::RecoverySplit split(kSize, kPiece, 0);
  split.Remove("orig.bin.0002");
  EXPECT_TRUE(Join(split) == "");
  EXPECT_NE(outcome_.error->find("orig.bin.0002"), std::string::npos) << *outcome_.error;
  testkit::RecoverySplit loose(kSize, kPiece, 0);
  loose.Remove("orig.bin.info");
  loose.Remove("orig.bin.sfv");
  EXPECT_TRUE(Join(loose) == "");
  EXPECT_EQ(outcome_.error, "The set of '" + loose.SetPath("orig.bin.0001") +
                                "' has no manifest, SFV file or recovery pieces: nothing can check its bytes before "
                                "they are written to standard output. Join it into a file instead.");
}

// The SFV line of piece number of split, changed to another CRC-32.
void EditSfvLine(const testkit::RecoverySplit& split, int number) {
  std::vector<SfvEntry> entries = ReadSfv(split.SetPath("orig.bin.sfv"));
  entries[static_cast<size_t>(number - 1)].crc ^= 1;
  WriteFile(split.SetPath("orig.bin.sfv"), SfvText(entries));
}

// Puts beside split the first recovery piece of another split of the same
// name and size: of an original that differs from split's in four bytes at
// offset.
void PutAnotherSplitsRecoveryPiece(const testkit::RecoverySplit& split, int64_t offset) {
  std::string other = split.data;
  for (int64_t i = 0; i < 4; ++i) other[static_cast<size_t>(offset + i)] ^= 0x5a;
  ::mkdir(split.dir.File("other").c_str(), 0755);
  WriteFile(split.dir.File("other/orig.bin"), other);
  SplitSettings settings;
  settings.source = split.dir.File("other/orig.bin");
  settings.target = split.dir.File("other");
  settings.split_size = kPiece;
  settings.write_sfv = true;
  settings.recovery_pieces = 1;
  testkit::RecordingHost host;
  CancelFlag cancelled{false};
  ASSERT_TRUE(SplitFile(settings, host, cancelled).Succeeded());
  WriteFile(split.SetPath("orig.bin.rec01"), ReadFile(split.dir.File("other/orig.bin.rec01")));
}

// Bytes that the set's lists contradict never go out, whether the recovery
// pieces would rebuild them or they are read as the recovery header gives
// them: the stream stops before its first byte and the run fails.
TEST_F(StreamJoinTest, NoByteThatTheListsContradictGoesOut) {
  struct Case {
    const char* name;
    std::function<void(const testkit::RecoverySplit&)> spoil;
  };
  const std::vector<Case> cases = {
      {"another split's recovery piece, SFV only, piece 2 missing",
       [](const testkit::RecoverySplit& split) {
         split.Remove("orig.bin.info");
         split.Remove("orig.bin.0002");
         PutAnotherSplitsRecoveryPiece(split, kPiece + kMiB + 100);
       }},
      {"another split's recovery piece, manifest only, piece 2 missing",
       [](const testkit::RecoverySplit& split) {
         split.Remove("orig.bin.sfv");
         split.Remove("orig.bin.0002");
         PutAnotherSplitsRecoveryPiece(split, kPiece + kMiB + 100);
       }},
      {"an edited SFV line, SFV only, piece 2 missing",
       [](const testkit::RecoverySplit& split) {
         split.Remove("orig.bin.info");
         split.Remove("orig.bin.0002");
         EditSfvLine(split, 2);
       }},
      {"an edited SFV line, SFV only, piece 2 read",
       [](const testkit::RecoverySplit& split) {
         split.Remove("orig.bin.info");
         EditSfvLine(split, 2);
       }},
      {"an edited SFV line, SFV only, piece 3 damaged",
       [](const testkit::RecoverySplit& split) {
         split.Remove("orig.bin.info");
         split.Damage("orig.bin.0003", 17);
         EditSfvLine(split, 3);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.lines.clear();
    testkit::RecoverySplit split(kSize, kPiece, 1);
    c.spoil(split);
    EXPECT_TRUE(Join(split) == "");
    EXPECT_FALSE(outcome_.Succeeded()) << Log();
  }
}

// A piece rebuilt as its lists give it goes out whole: the set's own
// recovery piece in place of a missing piece, with either list.
TEST_F(StreamJoinTest, APieceRebuiltAsTheListsGiveItGoesOut) {
  for (const char* removed : {"orig.bin.info", "orig.bin.sfv"}) {
    SCOPED_TRACE(removed);
    testkit::RecoverySplit split(kSize, kPiece, 1);
    split.Remove(removed);
    split.Remove("orig.bin.0002");
    EXPECT_TRUE(Join(split) == split.data);
    EXPECT_TRUE(outcome_.Succeeded()) << Log();
  }
}

// Standard output that is a file the run reads (a piece appended to, a
// list, a recovery piece) is refused before anything is written: the file
// stays byte for byte as it was.
TEST_F(StreamJoinTest, StandardOutputIntoAFileOfTheSetIsRefused) {
  testkit::RecoverySplit split(kSize, kPiece, 1);
  for (const char* name : {"orig.bin.0003", "orig.bin.info", "orig.bin.sfv", "orig.bin.rec01"}) {
    SCOPED_TRACE(name);
    const std::string before = ReadFile(split.SetPath(name));
    int fd = ::open(split.SetPath(name).c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    outcome_ = JoinToStream({split.SetPath("orig.bin.0001"), fd}, host_, cancelled_);
    ::close(fd);
    EXPECT_TRUE(ReadFile(split.SetPath(name)) == before);
    EXPECT_EQ(outcome_.error, "standard output is '" + std::string(name) + "', a file of the set: write it elsewhere");
    EXPECT_FALSE(outcome_.Succeeded());
  }
}

// A reader that goes away, or any failed write, ends the run with a write
// error naming standard output and the system's reason.
TEST_F(StreamJoinTest, AFailedWriteEndsTheRun) {
  testkit::RecoverySplit split(kSize, kPiece, 1);
  InjectFileFault({FileOp::Write, 3, kStandardOutputName, 32});  // EPIPE
  EXPECT_TRUE(Join(split) == split.data.substr(0, 2 * kMiB));
  EXPECT_EQ(outcome_.error, "write error on 'standard output': Broken pipe");
  EXPECT_EQ(outcome_.verdict, "Standard output stopped after " + std::to_string(2 * kMiB) + " bytes, join FAILED!");
}

}  // namespace
}  // namespace partiva
