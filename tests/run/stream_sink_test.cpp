// A stream as the block pump writes it: a block longer than the buffer goes
// out in window steps, each held by the check before it is written, and
// whatever stops the block (Cancel, a refused step, a failed write) stops
// the stream at once, with nothing after it written and the block counted
// for neither figure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "run/block_pump.h"
#include "run/stream_sink.h"
#include "support/crc32.h"
#include "support/file_faults.h"
#include "support/stream_output.h"
#include "testkit/recording_host.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::RecordingHost;

constexpr int64_t kWindow = 1000;
constexpr int64_t kBlock = 3 * kWindow + 500;
constexpr int64_t kMiB = 1 << 20;

class StreamSinkTest : public ::testing::Test {
 protected:
  void SetUp() override { data_ = testkit::RandomBytes(kBlock, 31); }
  int64_t Block() const { return static_cast<int64_t>(data_.size()); }
  void TearDown() override { ClearFileFaults(); }

  // Pumps data_ as one block into the stream "out" through a buffer of
  // kWindow bytes; each step's read is told to on_read (its number from 1)
  // and held by check. Nothing when the pump raised (raised_ says what).
  std::optional<PumpEnd> Pump(const std::function<void(int)>& on_read, BlockCheck check, int64_t window = kWindow) {
    const std::string path = dir_.File("out");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::optional<PumpEnd> end;
    {
      StreamOutput out(fd, kStandardOutputName, &cancelled_);
      StreamSink sink(out);
      PumpPass pass;
      pass.source = [&](uint8_t* buffer, int64_t count) {
        on_read(++reads_);
        const int64_t got = std::min<int64_t>(count, Block() - position_);
        std::copy_n(data_.data() + position_, got, buffer);
        position_ += got;
        return got;
      };
      pass.source_name = "in";
      pass.next_request = [this](int64_t read_so_far) { return Block() - read_so_far; };
      pass.check = std::move(check);
      RunSequence run(host_, cancelled_, "join");
      std::vector<uint8_t> buffer(static_cast<size_t>(window));
      BlockPump pump(run, buffer.data(), window);
      try {
        end = pump.Pump(pass, sink, {done_, crc_register_, Block()});
      } catch (const std::exception& raised) {
        raised_ = raised.what();
      }
      written_count_ = out.Written();
    }
    ::close(fd);
    written_ = testkit::ReadFile(path);
    return end;
  }

  testkit::TempDir dir_;
  std::string data_;
  int64_t position_ = 0;
  int reads_ = 0;
  RecordingHost host_;
  CancelFlag cancelled_{false};
  int64_t done_ = 0;
  uint32_t crc_register_ = kCrcStart;
  std::string written_;
  int64_t written_count_ = 0;
  std::string raised_;
};

// One Reading and one Writing line for the whole block, a check of every
// window step at its offset, and every byte out once.
TEST_F(StreamSinkTest, ABlockGoesOutInCheckedWindowSteps) {
  std::vector<std::pair<int64_t, int64_t>> checked;  // offset, count
  auto check = [&](const uint8_t* step, int64_t count, int64_t offset) {
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(step), count) == data_.substr(offset, count));
    checked.emplace_back(offset, count);
  };
  EXPECT_EQ(Pump([](int) {}, check), PumpEnd::kPassDone);
  EXPECT_TRUE(written_ == data_);
  EXPECT_EQ(checked, (std::vector<std::pair<int64_t, int64_t>>{{0, 1000}, {1000, 1000}, {2000, 1000}, {3000, 500}}));
  EXPECT_EQ(done_, kBlock);
  EXPECT_EQ(crc_register_, UpdateCrcBlock(data_.data(), data_.size(), kCrcStart));
  EXPECT_EQ(host_.CountStartingWith("Reading in (3500 bytes)"), 1);
  EXPECT_EQ(host_.CountStartingWith("Writing standard output (3500 bytes)"), 1);
  EXPECT_EQ(host_.lines.size(), 2u);
}

// Nothing reads a stream back, so it needs no cache-sized steps: without a
// check too, each step is the whole buffer.
TEST_F(StreamSinkTest, AStreamTakesWholeBuffers) {
  data_ = testkit::RandomBytes(2 * kMiB + 5, 32);
  EXPECT_EQ(Pump([](int) {}, nullptr, kMiB), PumpEnd::kPassDone);
  EXPECT_TRUE(written_ == data_);
  EXPECT_EQ(reads_, 3);
}

// Whatever stops the block in its third step, the stream holds the steps
// before it and nothing after it, no later step is read, and the block
// counts for neither figure (its bytes went out, as the stream says).
TEST_F(StreamSinkTest, WhatStopsABlockStopsTheStreamAtOnce) {
  struct Case {
    const char* what;
    bool cancel_in_read;   // Cancel pressed while step 3 is read: it never goes out
    bool refuse;           // the check refuses step 3
    bool cancel_in_write;  // Cancel pressed during the write of step 3: it is the last
    bool write_fails;      // the write of step 3 fails
    int64_t out;
    const char* raised;
  };
  const Case cases[] = {
      {"cancel while the step is read", true, false, false, false, 2000, ""},
      {"a refused step", false, true, false, false, 2000, "step 3 is not what was recorded"},
      {"cancel during the write", false, false, true, false, 3000, ""},
      {"a failed write", false, false, false, true, 2000, "write error on 'standard output': Broken pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearFileFaults();
    host_ = RecordingHost();
    cancelled_ = false;
    position_ = done_ = reads_ = 0;
    crc_register_ = kCrcStart;
    raised_.clear();
    if (c.cancel_in_write) InjectFileHook({FileOp::Write, 3, kStandardOutputName, [this] { cancelled_ = true; }});
    if (c.write_fails) InjectFileFault({FileOp::Write, 3, kStandardOutputName, EPIPE});
    auto on_read = [&](int read) {
      if (c.cancel_in_read && read == 3) cancelled_ = true;
    };
    auto check = [&](const uint8_t*, int64_t, int64_t offset) {
      if (c.refuse && offset == 2 * kWindow) throw std::runtime_error("step 3 is not what was recorded");
    };
    const std::optional<PumpEnd> end = Pump(on_read, check);
    EXPECT_EQ(end, *c.raised ? std::nullopt : std::optional(PumpEnd::kStopped));
    EXPECT_EQ(raised_, c.raised);
    EXPECT_TRUE(written_ == data_.substr(0, c.out));
    EXPECT_EQ(written_count_, c.out);
    EXPECT_EQ(reads_, 3);
    EXPECT_EQ(done_, 0);
    EXPECT_EQ(crc_register_, kCrcStart);
    EXPECT_EQ(host_.CountStartingWith("Writing"), 0);
  }
}

}  // namespace
}  // namespace partiva
