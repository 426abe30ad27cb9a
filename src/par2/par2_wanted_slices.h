// The slices a scan looks for, found by their CRC-32 first: a bit for each
// CRC's top bits answers most windows with no, and only a CRC that is
// wanted is then looked up and confirmed by its MD5. A file's last slice
// holds less than the slice size; its checksums cover its data padded with
// zeros, so it is looked for as that many bytes and the zeros added.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "par2/par2_set.h"
#include "par2/rolling_crc.h"

namespace partiva {

struct Par2WantedSlice {
  Par2SliceChecksum checksum;
  size_t file = 0;     // in Par2Set::files
  int64_t slice = 0;   // within that file
  int64_t length = 0;  // bytes of data: the slice size, or less for a file's last slice
};

class Par2WantedSlices {
 public:
  explicit Par2WantedSlices(const Par2Set& set);

  int64_t slice_size() const { return slice_size_; }
  // A rolling CRC over the slice size, to copy: its table costs more to
  // make than a small file costs to scan.
  const RollingCrc& rolling() const { return rolling_; }
  // Whether crc may be wanted: no means it is not.
  bool MayWant(uint32_t crc) const { return (filter_[crc >> filter_shift_ >> 6] >> ((crc >> filter_shift_) & 63)) & 1; }
  // The slices whose CRC-32 is crc (padding included), in file and slice order.
  std::span<const Par2WantedSlice> WithCrc(uint32_t crc) const;
  // The data lengths of the slices shorter than the slice size, each once.
  const std::vector<int64_t>& ShortLengths() const { return short_lengths_; }
  // The slice at index slice of file, or nullptr past its end.
  const Par2WantedSlice* Find(size_t file, int64_t slice) const;

  // The checksums of length bytes at data padded with zeros to the slice size.
  Par2SliceChecksum PaddedChecksum(const uint8_t* data, int64_t length) const;
  // Only the CRC-32 of it: the cheap first test.
  uint32_t PaddedCrc(const uint8_t* data, int64_t length) const;

 private:
  int64_t slice_size_;
  RollingCrc rolling_;
  // The filter has 2^(32 - filter_shift_) bits, about 64 for each slice
  // wanted: few false hits, and small enough to stay in the nearest cache.
  int filter_shift_ = 20;
  std::vector<Par2WantedSlice> by_crc_;
  std::vector<std::vector<size_t>> by_file_;  // file, slice -> index in by_crc_
  std::vector<uint64_t> filter_;
  std::vector<int64_t> short_lengths_;
  std::vector<uint32_t> zeros_crcs_;  // of the zeros that pad each of short_lengths_
};

}  // namespace partiva
