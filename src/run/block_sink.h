// Where the block pump sends a run's blocks: one output at a time, written
// at its end. A file takes its blocks through the cache-sized window and is
// read back behind the writer; a stream that cannot be read again (standard
// output) takes each block whole, once its check has held.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "run/block_copy.h"
#include "run/run_host.h"
#include "support/raw_file.h"

namespace partiva {

class BlockSink {
 public:
  virtual ~BlockSink() = default;

  // What the Writing lines call the output.
  virtual const std::string& Name() const = 0;
  // Moves one block of up to count bytes from source to the output's end,
  // through window (window_size bytes), checked by check where one is given.
  // A block that does not count (a cancel during its read, a failed check,
  // a read error) leaves the output as it was before it; a stream, which
  // cannot take bytes back, instead writes nothing of it once it is seen.
  virtual BlockCopyResult Copy(const BlockSource& source, int64_t count, uint32_t crc_register, const BlockCheck& check,
                               uint8_t* window, int64_t window_size, const CancelFlag& cancelled,
                               const std::function<void(int64_t)>& read_progress) = 0;
  // The same for a source that is a plain file read from its position, which
  // an output may copy without our buffer (see kernel_block_copy.h).
  virtual BlockCopyResult CopyFile(RawFile& source, int64_t count, uint32_t crc_register, uint8_t* window,
                                   int64_t window_size, const CancelFlag& cancelled,
                                   const std::function<void(int64_t)>& read_progress) {
    return Copy([&source](uint8_t* buffer, int64_t bytes) { return source.Read(buffer, bytes); }, count, crc_register,
                {}, window, window_size, cancelled, read_progress);
  }
  // Whether the output is read again right behind the writer (a file): its
  // steps must then stay small enough to be found in the processor's cache.
  virtual bool ReadBack() const { return true; }
  // The block just moved counts: written bytes of it are the output's.
  virtual void Count(int64_t written) = 0;
  // The error of a write that took fewer bytes than it was given, with the
  // system's reason.
  virtual std::string ShortWriteMessage() const = 0;
};

}  // namespace partiva
