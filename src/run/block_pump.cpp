#include "run/block_pump.h"

#include <exception>

#include "run/run_report.h"

namespace partiva {

BlockPump::BlockPump(RunSequence& run, uint8_t* buffer, int64_t buffer_size)
    : run_(run), buffer_(buffer), buffer_size_(buffer_size) {}

// A check of whole blocks must see a block whole before any of it goes out;
// an output that nothing reads back takes whole buffers, in fewer writes.
int64_t BlockPump::WindowFor(const PumpPass& pass, const BlockSink& sink) const {
  return pass.check || !sink.ReadBack() ? buffer_size_ : CopyWindowSize(buffer_size_);
}

PumpEnd BlockPump::Pump(const PumpPass& pass, BlockSink& sink, PumpCounts counts) {
  RunHost& host = run_.Host();
  int64_t read_so_far = 0;
  for (;;) {
    const int64_t request = pass.next_request(read_so_far);
    if (request <= 0) return PumpEnd::kPassDone;
    LogReadingLine(host, pass.source_name, request);
    const auto progress = BlockReadProgress(host, counts.done, counts.total);
    const BlockCopyResult block = pass.source_file && !pass.check
                                      ? sink.CopyFile(*pass.source_file, request, counts.crc_register, buffer_,
                                                      WindowFor(pass, sink), run_.CancelRequest(), progress)
                                      : sink.Copy(pass.source, request, counts.crc_register, pass.check, buffer_,
                                                  WindowFor(pass, sink), run_.CancelRequest(), progress);
    read_so_far += block.bytes_read;
    if (block.cancelled) return PumpEnd::kStopped;  // the block just read is not written
    if (block.bytes_read == 0) return PumpEnd::kSourceEnded;

    host.SetProgress(ProgressAfterRead(counts.done, block.bytes_read, counts.total));
    LogWritingLine(host, sink.Name(), block.bytes_read);
    if (block.write_error) std::rethrow_exception(block.write_error);
    if (block.bytes_written < block.bytes_read) run_.ShortWrite(sink.ShortWriteMessage());
    // A block cut short or followed by Cancel counts for neither figure.
    if (run_.StopRequested()) return PumpEnd::kStopped;

    counts.crc_register = block.crc_register;
    sink.Count(block.bytes_written);
    counts.done += block.bytes_written;
    host.SetProgress(ProgressPosition(counts.done, counts.total));
    host.SetProgressBytes(counts.done, counts.total);
    if (pass.short_read_ends && block.bytes_read < request) return PumpEnd::kSourceEnded;
  }
}

}  // namespace partiva
