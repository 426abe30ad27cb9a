/*
 * Writes a run's blocks at the end of one output file and keeps length_, the offset where the next
 * block starts. Copy and CopyFile pass that offset on but leave it alone; Count moves it once the
 * block counts. A block that is copied but not counted therefore never shifts the start of the
 * next.
 */
#include "run/file_sink.h"

#include <utility>

#include "run/kernel_block_copy.h"

namespace partiva {

FileSink::FileSink(ReplacementFile& file, OutputProof& proof, TargetWatch* watch, std::string name,
                   std::string short_write_message, int64_t length)
    : file_(file),
      proof_(proof),
      watch_(watch),
      name_(std::move(name)),
      short_write_message_(std::move(short_write_message)),
      length_(length) {}

BlockCopyResult FileSink::Copy(const BlockSource& source, int64_t count, uint32_t crc_register, const BlockCheck& check,
                               uint8_t* window, int64_t window_size, const CancelFlag& cancelled,
                               const std::function<void(int64_t)>& read_progress) {
  return CopyBlock(source, file_.File(), window, window_size, {count, length_, crc_register, watch_, check}, cancelled,
                   read_progress);
}

BlockCopyResult FileSink::CopyFile(RawFile& source, int64_t count, uint32_t crc_register, uint8_t* window,
                                   int64_t window_size, const CancelFlag& cancelled,
                                   const std::function<void(int64_t)>& read_progress) {
  return CopyFileBlock(source, file_.File(), window, window_size, {count, length_, crc_register, watch_, {}}, cancelled,
                       read_progress);
}

void FileSink::Count(int64_t written) {
  // The write-back range starts at the old length_, so this must come before the addition below:
  // with 100 bytes counted and 50 written, it covers offset 100 for 50 bytes.
  file_.File().StartWriteBack(length_, written);
  proof_.BytesWritten(file_, written);
  length_ += written;
}

std::string FileSink::ShortWriteMessage() const {
  return short_write_message_ + " (" + file_.File().ShortWriteReason() + ")";
}

}  // namespace partiva
