// A run's output file as the block pump writes it: each counted block is
// handed to the disk's write-back at once, so the device writes while the
// next block is copied, and the read-back hears of it to read it again
// while it is still in the cache.
#pragma once

#include <cstdint>
#include <string>

#include "run/block_sink.h"
#include "run/output_proof.h"
#include "support/replace_file.h"

namespace partiva {

class FileSink : public BlockSink {
 public:
  // file: open for writing, holding length bytes that went before (a resume
  // goes on after them) and positioned after them; proof: the run's, which began the file
  // and gave watch; short_write_message: the run's text for a write that fell
  // short, to which the system's reason is added.
  FileSink(ReplacementFile& file, OutputProof& proof, TargetWatch* watch, std::string name,
           std::string short_write_message, int64_t length = 0);

  const std::string& Name() const override { return name_; }
  BlockCopyResult Copy(const BlockSource& source, int64_t count, uint32_t crc_register, const BlockCheck& check,
                       uint8_t* window, int64_t window_size, const CancelFlag& cancelled,
                       const std::function<void(int64_t)>& read_progress) override;
  BlockCopyResult CopyFile(RawFile& source, int64_t count, uint32_t crc_register, uint8_t* window, int64_t window_size,
                           const CancelFlag& cancelled, const std::function<void(int64_t)>& read_progress) override;
  void Count(int64_t written) override;
  std::string ShortWriteMessage() const override;

  // The bytes of the file that counted blocks hold.
  int64_t Length() const { return length_; }

 private:
  ReplacementFile& file_;
  OutputProof& proof_;
  TargetWatch* watch_;
  const std::string name_;
  const std::string short_write_message_;
  int64_t length_ = 0;
};

}  // namespace partiva
