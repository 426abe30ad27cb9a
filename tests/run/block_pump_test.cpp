// The one block loop of the split and the join: its log lines, what a
// block counts for when Cancel, a short write or a check stops the copy,
// and where a stream's end is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "run/block_pump.h"
#include "run/file_sink.h"
#include "support/crc32.h"
#include "support/file_faults.h"
#include "testkit/recording_host.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::RecordingHost;

constexpr int64_t kBlock = 1000;

// A proof that only counts what the pump told it.
class CountingProof : public OutputProof {
 public:
  TargetWatch* BeginFile(ReplacementFile&) override { return nullptr; }
  void BytesWritten(ReplacementFile&, int64_t length) override { told += length; }
  void EndFile(ReplacementFile&) override {}
  ChecksumResult Finish(RunSequence&) override { return {0, false}; }
  std::vector<ReadBackProof> TakeProofs() override { return {}; }
  void Abandon() override {}
  int64_t told = 0;
};

class BlockPumpTest : public ::testing::Test {
 protected:
  void SetUp() override { data_ = testkit::RandomBytes(3 * kBlock + 500, 30); }
  void TearDown() override { ClearFileFaults(); }

  // Pumps data_ in blocks of kBlock into the file "out" until the data ends;
  // nothing when the pump raised (raised_ says what).
  std::optional<PumpEnd> Pump(BlockCheck check = nullptr, bool short_read_ends = false) {
    ReplacementFile out = ReplacementFile::Create(dir_.File("out"));
    FileSink sink(out, proof_, nullptr, "out", "Error writing to output file.");
    PumpPass pass;
    pass.source = [this](uint8_t* buffer, int64_t count) {
      const int64_t got = std::min<int64_t>(count, static_cast<int64_t>(data_.size()) - position_);
      std::copy_n(data_.data() + position_, got, buffer);
      position_ += got;
      return got;
    };
    pass.source_name = "in";
    pass.next_request = [this, short_read_ends](int64_t read_so_far) -> int64_t {
      if (short_read_ends) return kBlock;  // a stream: only its reads tell its end
      return read_so_far < static_cast<int64_t>(data_.size()) ? kBlock : 0;
    };
    pass.short_read_ends = short_read_ends;
    pass.check = std::move(check);
    RunSequence run(host_, cancelled_, "join");
    std::vector<uint8_t> buffer(kBlock);
    BlockPump pump(run, buffer.data(), kBlock);
    std::optional<PumpEnd> end;
    try {
      end = pump.Pump(pass, sink, {done_, crc_register_, static_cast<int64_t>(data_.size())});
    } catch (const std::exception& raised) {
      raised_ = raised.what();
    }
    stop_ = run.Reason();
    out.File().Close();
    written_ = testkit::ReadFile(out.CurrentPath());
    return end;
  }
  uint32_t RegisterOf(int64_t count) const {
    return UpdateCrcBlock(data_.data(), static_cast<size_t>(count), kCrcStart);
  }

  testkit::TempDir dir_;
  std::string data_;
  int64_t position_ = 0;
  RecordingHost host_;
  CancelFlag cancelled_{false};
  CountingProof proof_;
  int64_t done_ = 0;
  uint32_t crc_register_ = kCrcStart;
  StopReason stop_ = StopReason::kNone;
  std::string written_;
  std::string raised_;
};

TEST_F(BlockPumpTest, CopiesEveryBlockWithItsReadingAndWritingLines) {
  EXPECT_EQ(Pump(), PumpEnd::kPassDone);
  EXPECT_TRUE(written_ == data_);
  EXPECT_EQ(done_, static_cast<int64_t>(data_.size()));
  EXPECT_EQ(proof_.told, done_);
  EXPECT_EQ(crc_register_, RegisterOf(done_));
  EXPECT_EQ(host_.CountStartingWith("Reading in (1000 bytes)"), 4);
  EXPECT_EQ(host_.CountStartingWith("Writing out (1000 bytes)"), 3);
  EXPECT_EQ(host_.CountStartingWith("Writing out (500 bytes)"), 1);
  EXPECT_EQ(host_.progress.back(), 100);
}

// Whatever stops the copy in the second block, the figures stand at the
// first: a block cut short or followed by Cancel counts for neither.
TEST_F(BlockPumpTest, ABlockCutShortOrFollowedByCancelCountsForNeitherFigure) {
  struct Case {
    const char* what;
    const char* cancel_at;  // the log line during which Cancel is pressed, or none
    bool short_write;
    StopReason stop;
  };
  const Case cases[] = {
      {"cancel while the block is read", "Reading", false, StopReason::kNone},
      {"cancel after the block was written", "Writing", false, StopReason::kNone},
      {"short write", nullptr, true, StopReason::kShortWrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearFileFaults();
    host_ = RecordingHost();
    cancelled_ = false;
    position_ = done_ = proof_.told = 0;
    crc_register_ = kCrcStart;
    // The second of each line, so the first block is counted whole.
    if (c.cancel_at) {
      host_.CancelAtLine(&cancelled_, std::string(c.cancel_at) == "Reading" ? 3 : 4);
    }
    if (c.short_write) InjectFileFault({FileOp::Write, 2, "", 0, 10});
    EXPECT_EQ(Pump(), PumpEnd::kStopped);
    EXPECT_EQ(stop_, c.stop);
    EXPECT_EQ(done_, kBlock);
    EXPECT_EQ(proof_.told, kBlock);
    EXPECT_EQ(crc_register_, RegisterOf(kBlock));
    EXPECT_EQ(host_.CountStartingWith("Reading"), 2);
  }
}

// A check that refuses a block stops the copy before any byte of it is
// written, and the block counts for nothing.
TEST_F(BlockPumpTest, ACheckThatRefusesABlockKeepsItOutOfTheOutput) {
  std::vector<int64_t> checked;
  auto check = [&](const uint8_t*, int64_t count, int64_t offset) {
    checked.push_back(count);
    EXPECT_EQ(offset, 0);  // the block is held whole
    if (checked.size() == 2) throw std::runtime_error("block 2 is not what the first pass read");
  };
  EXPECT_EQ(Pump(check), std::nullopt);
  EXPECT_EQ(raised_, "block 2 is not what the first pass read");
  EXPECT_EQ(checked, (std::vector<int64_t>{kBlock, kBlock}));
  EXPECT_TRUE(written_ == data_.substr(0, kBlock));
  EXPECT_EQ(done_, kBlock);
  EXPECT_EQ(host_.CountStartingWith("Writing"), 1);
}

// A stream has no length: the first read that gives fewer bytes than asked
// is its end, and no empty read follows it.
TEST_F(BlockPumpTest, AShortReadIsTheEndOfAStream) {
  EXPECT_EQ(Pump(nullptr, true), PumpEnd::kSourceEnded);
  EXPECT_TRUE(written_ == data_);
  EXPECT_EQ(host_.CountStartingWith("Reading"), 4);
}

}  // namespace
}  // namespace partiva
