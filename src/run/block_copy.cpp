#include "run/block_copy.h"

#include <algorithm>

#include "support/crc32.h"
#include "support/file_error.h"

namespace partiva {
namespace {

// Small enough to stay in the processor's cache while it is read, checksummed
// and written, and while the read-back thread reads it again right after the
// write: with steps of 1 MiB the read-back found less of it still there.
constexpr int64_t kCopyStep = 256 * 1024;

}  // namespace

int64_t CopyWindowSize(int64_t buffer_size) { return std::min(buffer_size, kCopyStep); }

int64_t ReadBlockStep(const BlockSource& source, uint8_t* window, int64_t step, const BlockCheck& check,
                      BlockCopyResult& result) {
  const int64_t got = source(window, step);
  result.crc_register = UpdateCrcBlock(window, static_cast<size_t>(got), result.crc_register);
  if (check && got > 0) check(window, got, result.bytes_read);
  result.bytes_read += got;
  return got;
}

bool BlockEndsAfterStep(int64_t got, int64_t step, const CancelFlag& cancelled,
                        const std::function<void(int64_t)>& read_progress, BlockCopyResult& result) {
  if (cancelled) {
    result.cancelled = true;
    return true;
  }
  if (got < step) return true;  // the end of the source
  read_progress(result.bytes_read);
  return false;
}

BlockCopyResult CopyBlock(RawFile& source, RawFile& target, uint8_t* window, int64_t window_size,
                          const BlockCopyRequest& request, const CancelFlag& cancelled,
                          const std::function<void(int64_t)>& read_progress) {
  return CopyBlock([&source](uint8_t* buffer, int64_t count) { return source.Read(buffer, count); }, target, window,
                   window_size, request, cancelled, read_progress);
}

BlockCopyResult CopyBlock(const BlockSource& source, RawFile& target, uint8_t* window, int64_t window_size,
                          const BlockCopyRequest& request, const CancelFlag& cancelled,
                          const std::function<void(int64_t)>& read_progress) {
  BlockCopyResult result;
  result.crc_register = request.crc_register;
  bool writing = true;
  try {
    while (result.bytes_read < request.count) {
      const int64_t step = std::min(window_size, request.count - result.bytes_read);
      const int64_t got = ReadBlockStep(source, window, step, request.check, result);
      if (writing && got > 0) {
        try {
          if (request.watch) request.watch->BeforeWrite(target);
          int64_t accepted = target.Write(window, got);
          if (request.watch) request.watch->AfterWrite(target, request.target_start + result.bytes_written, accepted);
          result.bytes_written += accepted;
          writing = accepted == got;  // a short write: nothing more goes out
        } catch (const FileError&) {
          result.write_error = std::current_exception();
          writing = false;
        }
      }
      if (BlockEndsAfterStep(got, step, cancelled, read_progress, result)) break;
    }
  } catch (const std::exception&) {
    // The block was never read in full, so none of it may stay written.
    if (result.bytes_written > 0) target.Truncate(request.target_start);
    throw;
  }
  if (result.cancelled && result.bytes_written > 0) {
    target.Truncate(request.target_start);
    result.bytes_written = 0;
  }
  return result;
}

}  // namespace partiva
