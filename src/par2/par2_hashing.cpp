#include "par2/par2_hashing.h"

#include <algorithm>

#include "support/crc32.h"

namespace partiva {
namespace {

constexpr uint8_t kZeros[4096] = {};

}  // namespace

void Par2FileDigests::Update(const uint8_t* bytes, size_t length) {
  whole_.Update(bytes, length);
  crc_register_ = UpdateCrcBlock(bytes, length, crc_register_);
  if (length_ < kPar2Md5PrefixLength) {
    prefix_.Update(bytes, static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(length),
                                                                 kPar2Md5PrefixLength - length_)));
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
    const size_t part = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(length), slice_size_ - in_slice_));
    md5_.Update(bytes, part);
    crc_register_ = UpdateCrcBlock(bytes, part, crc_register_);
    in_slice_ += static_cast<int64_t>(part);
    bytes += part;
    length -= part;
    if (in_slice_ == slice_size_) EndSlice();
  }
}

void Par2SliceDigests::EndSlice() {
  slices_.push_back({md5_.Finish(), FinishCrc(crc_register_)});
  crc_register_ = kCrcStart;
  in_slice_ = 0;
}

std::vector<Par2SliceChecksum> Par2SliceDigests::Finish() {
  if (in_slice_ > 0) {
    while (in_slice_ < slice_size_) {
      const size_t part = static_cast<size_t>(std::min<int64_t>(sizeof kZeros, slice_size_ - in_slice_));
      md5_.Update(kZeros, part);
      crc_register_ = UpdateCrcBlock(kZeros, part, crc_register_);
      in_slice_ += static_cast<int64_t>(part);
    }
    EndSlice();
  }
  return std::move(slices_);
}

Par2SliceChecksum Par2SliceChecksumOf(const uint8_t* bytes, size_t length) {
  return {Md5Of(bytes, length), FinishCrc(UpdateCrcBlock(bytes, length, kCrcStart))};
}

}  // namespace partiva
