// Splits of a stream (standard input): read to its end through the file
// layer, proven and listed as a file of the set's name, and leaving nothing
// when the stream fails, is cancelled or needs too many pieces.
#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "set/manifest_reader.h"
#include "split/piece_naming.h"
#include "split/split_manifest.h"
#include "split/split_run.h"
#include "support/crc32.h"
#include "support/file_faults.h"
#include "support/raw_file.h"
#include "testkit/recording_host.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::ReadFile;

// A pipe whose far end a thread fills with data and then closes, as a
// program piped into partiva-cli would.
class FedPipe {
 public:
  explicit FedPipe(std::string data) {
    int ends[2];
    if (::pipe(ends) != 0) throw std::runtime_error("pipe failed");
    read_end_ = ends[0];
    writer_ = std::thread([data = std::move(data), fd = ends[1]] {
      size_t done = 0;
      while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0) break;  // the reader went away
        done += static_cast<size_t>(n);
      }
      ::close(fd);
    });
  }
  ~FedPipe() {
    ::close(read_end_);  // a writer still waiting gets EPIPE and ends
    writer_.join();
  }
  int ReadEnd() const { return read_end_; }

 private:
  int read_end_ = -1;
  std::thread writer_;
};

class SplitStreamTest : public ::testing::Test {
 protected:
  void TearDown() override { ClearFileFaults(); }

  RunOutcome Split(FedPipe& pipe, int64_t piece_size, int32_t recovery = 0) {
    SplitSettings settings{"backup.tar", dir_.Path(), piece_size, 4096, true, false, recovery};
    settings.source_stream = pipe.ReadEnd();
    return SplitFile(settings, host_, cancelled_);
  }
  std::string Joined(int64_t count) const {
    std::string joined;
    for (int64_t n = 1; n <= count; ++n) joined += ReadFile(PiecePath(dir_.Path(), "backup.tar", n));
    return joined;
  }

  testkit::TempDir dir_;
  testkit::RecordingHost host_;
  CancelFlag cancelled_{false};
};

// Shorter than one piece, exactly three pieces, and empty: the pieces hold
// the stream, the manifest names the set and gives the stream's size and
// CRC-32 (and no time), and an empty stream gives the set of an empty file (its listings
// alone), as a split of an empty file does.
TEST_F(SplitStreamTest, PiecesAndManifestHoldTheStream) {
  struct Case {
    size_t size;
    std::vector<std::string> files;
  };
  const std::vector<Case> cases = {
      {5000, {"backup.tar.0001", "backup.tar.info", "backup.tar.sfv"}},
      {30000, {"backup.tar.0001", "backup.tar.0002", "backup.tar.0003", "backup.tar.info", "backup.tar.sfv"}},
      {0, {"backup.tar.info", "backup.tar.sfv"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string data = testkit::RandomBytes(c.size, 7);
    FedPipe pipe(data);
    RunOutcome outcome = Split(pipe, 10000);
    ASSERT_TRUE(outcome.Succeeded()) << (outcome.error ? *outcome.error : outcome.verdict);
    EXPECT_EQ(testkit::FileNames(dir_.Path()), c.files);
    EXPECT_EQ(Joined(static_cast<int64_t>(c.files.size()) - 2), data);
    Manifest manifest = ReadManifest(dir_.File("backup.tar.info"));
    EXPECT_EQ(manifest.original_file, "backup.tar");
    EXPECT_EQ(manifest.original_size, static_cast<int64_t>(c.size));
    EXPECT_EQ(manifest.source_crc, FinishCrc(UpdateCrcBlock(data.data(), data.size(), kCrcStart)));
    // A pipe has no time of its own that a joined file could take.
    EXPECT_EQ(manifest.original_modified, std::nullopt);
    EXPECT_EQ(ReadFile(dir_.File("backup.tar.info")).find("Original Modified:"), std::string::npos);
    EXPECT_EQ(host_.lines[2], "Source: standard input");
  }
}

// Recovery pieces are made from the pieces after the copy, as for a file.
TEST_F(SplitStreamTest, RecoveryPiecesComeFromThePieces) {
  FedPipe pipe(testkit::RandomBytes(25000, 3));
  ASSERT_TRUE(Split(pipe, 10000, 1).Succeeded());
  EXPECT_EQ(testkit::FileNames(dir_.Path()),
            (std::vector<std::string>{"backup.tar.0001", "backup.tar.0002", "backup.tar.0003", "backup.tar.info",
                                      "backup.tar.rec01", "backup.tar.sfv"}));
}

// A read error on the stream and a cancel while it is read each fail the
// split and leave nothing.
TEST_F(SplitStreamTest, AFailedStreamLeavesNothing) {
  {
    InjectFileFault({FileOp::Read, 3, kStandardInputName});
    FedPipe pipe(testkit::RandomBytes(50000, 1));
    RunOutcome outcome = Split(pipe, 10000);
    EXPECT_EQ(outcome.stop, StopReason::kError);
    EXPECT_EQ(outcome.error, "error reading 'standard input': Input/output error");
    EXPECT_EQ(testkit::FileNames(dir_.Path()), std::vector<std::string>{});
    ClearFileFaults();
  }
  {
    InjectFileHook({FileOp::Read, 4, kStandardInputName, [this] { cancelled_ = true; }});
    FedPipe pipe(testkit::RandomBytes(50000, 1));
    EXPECT_TRUE(Split(pipe, 10000).Cancelled());
    EXPECT_EQ(testkit::FileNames(dir_.Path()), std::vector<std::string>{});
    cancelled_ = false;
  }
}

// Piece numbers have four digits: a stream may fill all 9,999 of them, and
// one that needs a 10,000th fails the split and leaves nothing.
// Its tests move gigabytes or make thousands of files: the quick suite leaves them out.
using SplitStreamSlowTest = SplitStreamTest;

TEST_F(SplitStreamSlowTest, NineThousandNineHundredNinetyNinePiecesAtMost) {
  {
    FedPipe pipe(std::string(9999, 'x'));
    ASSERT_TRUE(Split(pipe, 1).Succeeded());
    EXPECT_EQ(ReadFile(dir_.File("backup.tar.9999")), "x");
  }
  testkit::TempDir other;
  FedPipe pipe(std::string(10000, 'x'));
  SplitSettings settings{"backup.tar", other.Path(), 1, 4096};
  settings.source_stream = pipe.ReadEnd();
  RunOutcome outcome = SplitFile(settings, host_, cancelled_);
  EXPECT_EQ(outcome.error, "the stream is longer than 9,999 pieces of 1 byte");
  EXPECT_EQ(testkit::FileNames(other.Path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace partiva
