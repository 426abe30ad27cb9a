/*
 * Pumps one block from its source through the window to the output stream, until count bytes are
 * read or a step ends the block early. The shared step helpers do the reading and decide whether
 * to go on, with the running totals kept in result.
 */
#include "run/stream_sink.h"

#include <algorithm>

namespace partiva {

BlockCopyResult StreamSink::Copy(const BlockSource& source, int64_t count, uint32_t crc_register,
                                 const BlockCheck& check, uint8_t* window, int64_t window_size,
                                 const CancelFlag& cancelled, const std::function<void(int64_t)>& read_progress) {
  BlockCopyResult result;
  result.crc_register = crc_register;
  const int64_t written_before = out_.Written();
  while (result.bytes_read < count) {
    const int64_t step = std::min(window_size, count - result.bytes_read);
    const int64_t got = ReadBlockStep(source, window, step, check, result);
    if (!cancelled && got > 0) out_.Write(window, got);
    // Taken from the stream's own counter, less its value when this block began, not from got.
    result.bytes_written = out_.Written() - written_before;
    if (BlockEndsAfterStep(got, step, cancelled, read_progress, result)) break;
  }
  return result;
}

std::string StreamSink::ShortWriteMessage() const {
  return "write error on '" + out_.Name() + "': it took fewer bytes than it was given";
}

}  // namespace partiva
