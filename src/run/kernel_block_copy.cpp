#include "run/kernel_block_copy.h"

#include <algorithm>
#include <exception>

#include "run/source_read_behind.h"

namespace partiva {
namespace {

// Each copy is this large: small enough that the source and output reads
// behind it still find most of its bytes in the processor's cache, large
// enough that the calls and the wake-ups of the two readers cost little
// (measured on a 2 GiB join: 2 MiB and 32 MiB steps were slower).
constexpr int64_t kKernelStep = 8 * 1024 * 1024;
// Below this a block is copied through the window: the reader's thread would
// cost more than the copy saves.
constexpr int64_t kKernelMinimum = 4 * 1024 * 1024;

// The part of a block left after the system stopped copying it: through the
// window, from where the copy stopped, with the register the reader reached.
void CopyRestThroughWindow(RawFile& source, RawFile& target, uint8_t* window, int64_t window_size,
                           const BlockCopyRequest& request, const CancelFlag& cancelled,
                           const std::function<void(int64_t)>& read_progress, BlockCopyResult& result) {
  BlockCopyRequest rest = request;
  rest.count = request.count - result.bytes_read;
  rest.target_start = request.target_start + result.bytes_written;
  rest.crc_register = result.crc_register;
  const int64_t before = result.bytes_read;
  BlockCopyResult tail = CopyBlock(source, target, window, window_size, rest, cancelled,
                                   [&](int64_t bytes) { read_progress(before + bytes); });
  result.bytes_read += tail.bytes_read;
  result.bytes_written += tail.bytes_written;
  result.crc_register = tail.crc_register;
  result.cancelled = tail.cancelled;
  result.write_error = tail.write_error;
}

}  // namespace

BlockCopyResult CopyFileBlock(RawFile& source, RawFile& target, uint8_t* window, int64_t window_size,
                              const BlockCopyRequest& request, const CancelFlag& cancelled,
                              const std::function<void(int64_t)>& read_progress) {
  if (request.count < kKernelMinimum || request.check) {
    return CopyBlock(source, target, window, window_size, request, cancelled, read_progress);
  }
  BlockCopyResult result;
  result.crc_register = request.crc_register;
  bool system_copies = true;
  try {
    const int64_t source_start = source.Position();
    SourceReadBehind behind(source, source_start, request.crc_register, window, window_size);
    while (result.bytes_read < request.count) {
      const int64_t step = std::min(kKernelStep, request.count - result.bytes_read);
      if (request.watch) request.watch->BeforeWrite(target);
      const std::optional<int64_t> copied = source.CopyInto(target, step);
      if (!copied) {
        system_copies = false;
        break;
      }
      if (request.watch) request.watch->AfterWrite(target, request.target_start + result.bytes_written, *copied);
      behind.Add(*copied);
      result.bytes_read += *copied;
      result.bytes_written += *copied;
      if (*copied == 0) {
        // The end of the source, unless the file system merely declined:
        // some give 0 for files they cannot copy.
        system_copies = source.Length() <= source_start + result.bytes_read;
        break;
      }
      if (cancelled) {
        result.cancelled = true;
        break;
      }
      read_progress(result.bytes_read);
    }
    if (result.cancelled) {
      behind.Abandon();
    } else {
      const SourceReadBehind::Result read = behind.Finish();
      result.crc_register = read.crc_register;
      if (read.bytes_read < result.bytes_read) {
        // The source shrank between the copy and its read: only what was
        // read counts, as if the copy had met the end there.
        result.bytes_read = result.bytes_written = read.bytes_read;
        target.Truncate(request.target_start + read.bytes_read);
        target.Seek(request.target_start + read.bytes_read);
        source.Seek(source_start + read.bytes_read);
      }
    }
    if (!system_copies) {
      CopyRestThroughWindow(source, target, window, window_size, request, cancelled, read_progress, result);
    }
  } catch (const std::exception&) {
    // The block was never read in full, so none of it may stay written:
    // neither what the system copied nor what went through the window.
    target.Truncate(request.target_start);
    throw;
  }
  if (result.cancelled && result.bytes_written > 0) {
    target.Truncate(request.target_start);
    result.bytes_written = 0;
  }
  return result;
}

}  // namespace partiva
