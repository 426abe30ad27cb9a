// Copying one block of a run from a file to another through a cache-sized
// window: each step is read, checksummed and written while it is still in
// the processor's cache, so the data crosses memory once, as in a plain copy,
// and a cancel is seen between steps instead of after a whole block.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>

#include "run/run_host.h"
#include "support/raw_file.h"

namespace partiva {

struct BlockCopyResult {
  int64_t bytes_read = 0;     // fewer than asked only at the end of the source
  int64_t bytes_written = 0;  // fewer than bytes_read: the write fell short
  uint32_t crc_register = 0;  // the register moved on over every byte read
  // Cancel was seen during or right after the read. The block then counts as
  // read but not written: the target is cut back to where the block began.
  bool cancelled = false;
  // A write failed with an error. The block was still read to its end; the
  // caller raises this after its Writing line, where a write of the whole
  // block would have failed.
  std::exception_ptr write_error;
};

// Told of each write to the target, right before and right after it: a run
// that reads its target back while it copies learns which stretches are
// written, and can tell its own changes of the file from anyone else's.
class TargetWatch {
 public:
  virtual ~TargetWatch() = default;
  virtual void BeforeWrite(RawFile& target) = 0;
  // length bytes were written at offset (fewer than given: a short write).
  virtual void AfterWrite(RawFile& target, int64_t offset, int64_t length) = 0;
};

// Holds count bytes that were read at offset of the block against what they
// must be, before any of them is written; raises to stop the block. A check
// of whole stretches needs a window as large as the block.
using BlockCheck = std::function<void(const uint8_t* data, int64_t count, int64_t offset)>;

struct BlockCopyRequest {
  int64_t count = 0;          // bytes asked of the source
  int64_t target_start = 0;   // the target's length before the block
  uint32_t crc_register = 0;  // the register before the block
  TargetWatch* watch = nullptr;
  BlockCheck check;  // none: every byte read is written
};

// Copies up to request.count bytes from source's position to the end of
// target through window (window_size bytes). Calls read_progress(bytes read
// so far) after every step. A read error, or a check that raises, cuts the
// target back to request.target_start and propagates.
BlockCopyResult CopyBlock(RawFile& source, RawFile& target, uint8_t* window, int64_t window_size,
                          const BlockCopyRequest& request, const CancelFlag& cancelled,
                          const std::function<void(int64_t)>& read_progress);

// Reads up to count bytes into buffer; fewer only at the end of the source.
using BlockSource = std::function<int64_t(uint8_t* buffer, int64_t count)>;

// The same copy from a source that is not a plain file (a piece read
// through its recovery data).
BlockCopyResult CopyBlock(const BlockSource& source, RawFile& target, uint8_t* window, int64_t window_size,
                          const BlockCopyRequest& request, const CancelFlag& cancelled,
                          const std::function<void(int64_t)>& read_progress);

// The next step of a block: reads up to step bytes into window, moves
// result's register on over them and holds them against check (which may
// raise) before they can be written; counts them as read. Gives the bytes
// read, fewer than step only at the end of the source.
int64_t ReadBlockStep(const BlockSource& source, uint8_t* window, int64_t step, const BlockCheck& check,
                      BlockCopyResult& result);

// After a step that gave got of the step bytes it asked: whether the block
// ends here, at Cancel (marked in result) or at the source's end; otherwise
// read_progress hears of the bytes read so far.
bool BlockEndsAfterStep(int64_t got, int64_t step, const CancelFlag& cancelled,
                        const std::function<void(int64_t)>& read_progress, BlockCopyResult& result);

// The window of a transfer buffer of buffer_size bytes: a step small enough
// to stay in the processor's cache.
int64_t CopyWindowSize(int64_t buffer_size);

}  // namespace partiva
