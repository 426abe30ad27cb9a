/*
 * Advances running MD5 and CRC-32 states for whole files and for slices as their bytes arrive. The
 * CRC moves on at once, while MD5 work is done on the spot or queued as jobs for the caller to
 * run. Finish closes the streams and gives the results.
 */
#include "par2/par2_hashing.h"

#include <algorithm>
#include <stdexcept>

#include "support/crc32.h"

namespace partiva {
namespace {

constexpr uint8_t kZeros[4096] = {};

}  // namespace

void Par2FileDigests::Update(const uint8_t* bytes, size_t length) {
  std::vector<Md5Job> jobs;
  Update(bytes, length, jobs);
  HashTogether(jobs);
}

void Par2FileDigests::Update(const uint8_t* bytes, size_t length, std::vector<Md5Job>& jobs) {
  // The job points at whole_ and at the caller's bytes, so both must stay in place until
  // HashTogether has run.
  jobs.push_back({&whole_, bytes, length});
  crc_register_ = UpdateCrcBlock(bytes, length, crc_register_);
  // With 16000 bytes already taken, a further 1000 add only 384 to the prefix, up to 16384.
  if (length_ < kPar2Md5PrefixLength) {
    prefix_.Update(
        bytes, static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(length), kPar2Md5PrefixLength - length_)));
  }
  length_ += static_cast<int64_t>(length);
}

void Par2FileDigests::Finish(Par2File& file) {
  file.length = length_;
  file.md5 = whole_.Finish();
  file.md5_16k = prefix_.Finish();
  file.crc = FinishCrc(crc_register_);
  crc_register_ = kCrcStart;
  length_ = 0;
}

void Par2SliceDigests::Update(const uint8_t* bytes, size_t length) {
  while (length > 0) {
    EndSliceIfWhole();
    const size_t part = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(length), slice_size_ - in_slice_));
    md5_.Update(bytes, part);
    crc_register_ = UpdateCrcBlock(bytes, part, crc_register_);
    in_slice_ += static_cast<int64_t>(part);
    bytes += part;
    length -= part;
  }
}

void Par2SliceDigests::Update(const uint8_t* bytes, size_t length, std::vector<Md5Job>& jobs) {
  EndSliceIfWhole();
  // A job cannot be split across slices: closing the first would finish md5_ before the queued
  // bytes were hashed.
  if (static_cast<int64_t>(length) > slice_size_ - in_slice_) throw std::logic_error("bytes beyond a PAR2 slice");
  jobs.push_back({&md5_, bytes, length});
  crc_register_ = UpdateCrcBlock(bytes, length, crc_register_);
  in_slice_ += static_cast<int64_t>(length);
}

// A slice ends when the next bytes come (or at Finish), so that a job's
// MD5 work is done by then.
void Par2SliceDigests::EndSliceIfWhole() {
  if (in_slice_ < slice_size_) return;
  slices_.push_back({md5_.Finish(), FinishCrc(crc_register_)});
  crc_register_ = kCrcStart;
  in_slice_ = 0;
}

std::vector<Par2SliceChecksum> Par2SliceDigests::Finish() {
  // With slices of 10000 bytes, 12000 bytes leave 2000 here, and zeros follow in parts of 4096 and
  // 3904. A last slice already full gets none and is just closed.
  if (in_slice_ > 0) {
    while (in_slice_ < slice_size_) {
      const size_t part = static_cast<size_t>(std::min<int64_t>(sizeof kZeros, slice_size_ - in_slice_));
      md5_.Update(kZeros, part);
      crc_register_ = UpdateCrcBlock(kZeros, part, crc_register_);
      in_slice_ += static_cast<int64_t>(part);
    }
    EndSliceIfWhole();
  }
  return std::move(slices_);
}

Par2SliceChecksum Par2SliceChecksumOf(const uint8_t* bytes, size_t length) {
  return {Md5Of(bytes, length), CrcOfBlock(bytes, length)};
}

}  // namespace partiva
