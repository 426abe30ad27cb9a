// The copy loop of every run that moves data block by block (the split of
// a file or a stream into pieces, the join of pieces into a file): the
// Reading line, the block's read, checksum and write, the Writing line, the
// progress, and what a block counts for. One rule for all of them: a block
// cut short, or followed by Cancel, counts for neither the bytes read nor
// the bytes written, so that every run reports the same figures for the
// same event.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "run/block_copy.h"
#include "run/block_sink.h"
#include "run/run_sequence.h"

namespace partiva {

// One pass of blocks from one source into one sink.
struct PumpPass {
  BlockSource source;  // reads forward; fewer bytes than asked at its end
  // The same source as a plain file read from its position, where it is one
  // (not a stream, nor a piece read through its recovery data): an output
  // may then copy its blocks inside the system. None: source only.
  RawFile* source_file = nullptr;
  std::string source_name;  // what the Reading lines call it
  // The bytes the next block asks for, given the bytes this pass has read so
  // far; 0 when the pass is over.
  std::function<int64_t(int64_t read_so_far)> next_request;
  // A read that delivers fewer bytes than asked is the source's end (a
  // stream, which gives no length to test).
  bool short_read_ends = false;
  BlockCheck check;  // holds each block before it is written; none: no check
};

// The run's figures, which every counted block moves on.
struct PumpCounts {
  int64_t& done;           // bytes counted so far: the progress and the report's size
  uint32_t& crc_register;  // over every byte counted, in order
  int64_t total;           // the bytes the run expects, for the progress
};

enum class PumpEnd {
  kPassDone,     // next_request said the pass is over
  kSourceEnded,  // a read came back empty, or short where that is the end
  kStopped,      // Cancel or a short write: the run stops here
};

class BlockPump {
 public:
  // buffer: the run's transfer buffer of buffer_size bytes.
  BlockPump(RunSequence& run, uint8_t* buffer, int64_t buffer_size);

  // Copies the pass's blocks into sink until the pass is over, its source
  // ends or the run must stop. A failed write is raised after its Writing
  // line (a sink that cannot go on reading its block, a stream, raises it
  // at once); a failed read or check is raised at once, its block not
  // written.
  PumpEnd Pump(const PumpPass& pass, BlockSink& sink, PumpCounts counts);

 private:
  int64_t WindowFor(const PumpPass& pass, const BlockSink& sink) const;

  RunSequence& run_;
  uint8_t* buffer_;
  int64_t buffer_size_;
};

}  // namespace partiva
