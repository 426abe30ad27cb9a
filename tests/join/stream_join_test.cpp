// Joins into a stream: every mode of checking lets out only bytes it has
// checked, stops the stream at the first that fails, and the run succeeds
// only when the whole stream matches the set's listings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "join/stream_join.h"
#include "support/file_faults.h"
#include "support/stream_output.h"
#include "testkit/recording_host.h"
#include "testkit/recovery_split.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::ReadFile;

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
// whole set and says what it checked the bytes against.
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
    EXPECT_EQ(outcome_.verdict, "Standard output stopped after " + std::to_string(kPiece + kMiB) +
                                    " bytes, join FAILED!");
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
// its first changed stripe: only the stripes before it went out.
TEST_F(StreamJoinTest, APieceChangedAfterItsCheckStopsTheStream) {
  testkit::RecoverySplit split(kSize, kPiece, 0);
  split.Remove("orig.bin.sfv");
  // The second open of the piece is the pass that writes it.
  InjectFileHook({FileOp::Open, 2, "orig.bin.0002", [&] { split.Damage("orig.bin.0002", kMiB + 1); }});
  EXPECT_TRUE(Join(split) == split.data.substr(0, kPiece + kMiB));
  EXPECT_EQ(outcome_.error, "orig.bin.0002 changed after it was checked: bytes 1048576 to 2097151 are not what "
                            "the check read");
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
