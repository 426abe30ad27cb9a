// The checksum of a block that the system copies for us (see
// kernel_block_copy.h): a thread of its own reads the source's bytes again
// right behind the copy, while they are still in the cache, and moves the
// run's CRC register on over them. The copy and this read then run side by
// side, as the output's read-back does, instead of one after the other.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

#include "support/raw_file.h"

namespace partiva {

class SourceReadBehind {
 public:
  // Reads source from offset on, as Add makes its bytes due, through buffer
  // (buffer_size bytes, the thread's alone until Finish or Abandon), moving
  // crc_register on.
  SourceReadBehind(RawFile& source, int64_t offset, uint32_t crc_register, uint8_t* buffer, int64_t buffer_size);
  ~SourceReadBehind();  // abandons what is left
  SourceReadBehind(const SourceReadBehind&) = delete;
  SourceReadBehind& operator=(const SourceReadBehind&) = delete;

  // The next bytes bytes of the source have been copied and may be read.
  void Add(int64_t bytes);

  struct Result {
    int64_t bytes_read = 0;  // fewer than were added: the source ended early
    uint32_t crc_register = 0;
  };
  // Waits until every byte added has been read, or the source has ended,
  // and ends the thread. Raises the read's FileError.
  Result Finish();
  // Ends the thread at its next step; nobody needs the result.
  void Abandon();

 private:
  void Work();
  void Stop(bool abandon);

  RawFile& source_;
  const int64_t offset_;
  uint8_t* const buffer_;
  const int64_t buffer_size_;
  std::mutex mutex_;
  std::condition_variable wake_;
  int64_t due_ = 0;  // bytes added so far
  bool finishing_ = false;
  bool abandoned_ = false;
  Result result_;  // the thread's until it has ended
  std::exception_ptr error_;
  std::thread thread_;
};

}  // namespace partiva
