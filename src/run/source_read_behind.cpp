/*
 * Advances a CRC register over a source range on a second thread, one buffer at a time. Add raises
 * due_ under the mutex and wakes Work, which reads up to that mark with the lock released. Finish,
 * Abandon and the destructor all pass through Stop, whose join must come before result_ or error_
 * is looked at.
 */
#include "run/source_read_behind.h"

#include <algorithm>

#include "support/crc32.h"

namespace partiva {

SourceReadBehind::SourceReadBehind(RawFile& source, int64_t offset, uint32_t crc_register, uint8_t* buffer,
                                   int64_t buffer_size)
    : source_(source), offset_(offset), buffer_(buffer), buffer_size_(buffer_size) {
  result_.crc_register = crc_register;
  // Started last, because Work takes its starting register from result_.
  thread_ = std::thread([this] { Work(); });
}

SourceReadBehind::~SourceReadBehind() { Stop(true); }

void SourceReadBehind::Add(int64_t bytes) {
  std::lock_guard lock(mutex_);
  due_ += bytes;
  wake_.notify_one();
}

SourceReadBehind::Result SourceReadBehind::Finish() {
  Stop(false);
  if (error_) std::rethrow_exception(error_);
  return result_;
}

void SourceReadBehind::Abandon() { Stop(true); }

void SourceReadBehind::Stop(bool abandon) {
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
    if (abandon) abandoned_ = true;
    wake_.notify_one();
  }
  // Joins once only, so the destructor may follow Finish.
  if (thread_.joinable()) thread_.join();
}

void SourceReadBehind::Work() {
  int64_t read = 0;
  uint32_t crc_register = result_.crc_register;
  try {
    for (;;) {
      int64_t due = 0;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return due_ > read || finishing_; });
        // Finishing alone does not end the loop while bytes are due; abandoning does.
        if (abandoned_ || due_ <= read) break;
        due = due_;
      }
      const int64_t step = std::min(buffer_size_, due - read);
      const int64_t got = source_.ReadAt(buffer_, step, offset_ + read);
      crc_register = UpdateCrcBlock(buffer_, static_cast<size_t>(got), crc_register);
      read += got;
      if (got < step) break;  // the source is shorter than what was copied of it
    }
  } catch (const std::exception&) {
    error_ = std::current_exception();
  }
  result_ = {read, crc_register};
}

}  // namespace partiva
