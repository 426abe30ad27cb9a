// A run's output stream (standard output) as the block pump writes it. A
// stream cannot take bytes back: Cancel is looked at before each write,
// since a cancelled block must put nothing more out, and again after it,
// since the write stops short once Cancel is set. Nothing reads a stream
// back; its proof is the check each block passes before it is written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "run/block_sink.h"
#include "support/stream_output.h"

namespace partiva {

class StreamSink : public BlockSink {
 public:
  // out: its stop flag is the run's Cancel, so that a write waiting on a
  // reader that takes nothing ends with it.
  explicit StreamSink(StreamOutput& out) : out_(out) {}

  const std::string& Name() const override { return out_.Name(); }
  // A failed write is raised at once: the reader went away or the device is
  // full, and the rest of the block would be read for nothing.
  BlockCopyResult Copy(const BlockSource& source, int64_t count, uint32_t crc_register, const BlockCheck& check,
                       uint8_t* window, int64_t window_size, const CancelFlag& cancelled,
                       const std::function<void(int64_t)>& read_progress) override;
  bool ReadBack() const override { return false; }
  void Count(int64_t) override {}
  std::string ShortWriteMessage() const override;

 private:
  StreamOutput& out_;
};

}  // namespace partiva
