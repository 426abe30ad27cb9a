/*
 * Turns a PAR2 set into an index of its slice checksums that can be asked by CRC-32 or by file and
 * slice. The constructor sorts the slices by CRC, then derives from that order the per-file index
 * and the bit filter; nothing changes afterwards, so lookups only read. Checksums of short data
 * are made to match slices whose tail is zeros, with the CRC of the zeros kept ready for the
 * lengths the set contains.
 */
#include "par2/par2_wanted_slices.h"

#include <algorithm>

#include "support/crc32.h"
#include "support/crc_combine.h"

namespace partiva {
namespace {

constexpr uint8_t kZeros[4096] = {};

uint32_t ZerosCrc(int64_t count) {
  uint32_t crc_register = kCrcStart;
  for (int64_t left = count; left > 0;) {
    const size_t part = static_cast<size_t>(std::min<int64_t>(left, sizeof kZeros));
    crc_register = UpdateCrcBlock(kZeros, part, crc_register);
    left -= static_cast<int64_t>(part);
  }
  return FinishCrc(crc_register);
}

}  // namespace

Par2WantedSlices::Par2WantedSlices(const Par2Set& set)
    : slice_size_(set.slice_size), rolling_(set.slice_size), by_file_(set.files.size()) {
  for (size_t f = 0; f < set.files.size(); ++f) {
    const Par2File& file = set.files[f];
    for (size_t s = 0; s < file.slices.size(); ++s) {
      const int64_t start = static_cast<int64_t>(s) * slice_size_;
      // With a slice size of 1000, a file of 2500 bytes has slices of 1000, 1000 and 500 bytes.
      // The clamp keeps a slice that starts past the file's length at 0, and such a slice stays
      // out of the short lengths.
      const int64_t length = std::clamp<int64_t>(file.length - start, 0, slice_size_);
      by_crc_.push_back({file.slices[s], f, static_cast<int64_t>(s), length});
      if (length < slice_size_ && length > 0) short_lengths_.push_back(length);
    }
  }
  // Each step down doubles the filter. For 1000 slices it needs 64000 bits, so the shift falls
  // from 20 to 16, which gives 65536 bits in 1024 words. The shift stops at 8, or 2^24 bits,
  // however many slices there are.
  while (filter_shift_ > 8 && (int64_t{1} << (32 - filter_shift_)) < 64 * static_cast<int64_t>(by_crc_.size())) {
    --filter_shift_;
  }
  filter_.resize((size_t{1} << (32 - filter_shift_)) / 64);
  // Stable, so that slices with equal CRCs keep the file and slice order they were added in, which
  // WithCrc promises.
  std::stable_sort(by_crc_.begin(), by_crc_.end(),
                   [](const Par2WantedSlice& a, const Par2WantedSlice& b) { return a.checksum.crc < b.checksum.crc; });
  // Must follow the sort: by_file_ stores positions in by_crc_, and any later reordering would
  // make Find return the wrong slices.
  for (size_t i = 0; i < by_crc_.size(); ++i) {
    const Par2WantedSlice& wanted = by_crc_[i];
    std::vector<size_t>& slices = by_file_[wanted.file];
    if (slices.size() <= static_cast<size_t>(wanted.slice)) slices.resize(static_cast<size_t>(wanted.slice) + 1);
    slices[static_cast<size_t>(wanted.slice)] = i;
    const uint32_t bit = wanted.checksum.crc >> filter_shift_;
    filter_[bit >> 6] |= uint64_t{1} << (bit & 63);
  }
  std::sort(short_lengths_.begin(), short_lengths_.end());
  short_lengths_.erase(std::unique(short_lengths_.begin(), short_lengths_.end()), short_lengths_.end());
  // Runs after the duplicates are gone, so that entry i here belongs to entry i of short_lengths_;
  // PaddedCrc relies on the two lists matching.
  for (int64_t length : short_lengths_) zeros_crcs_.push_back(ZerosCrc(slice_size_ - length));
}

std::span<const Par2WantedSlice> Par2WantedSlices::WithCrc(uint32_t crc) const {
  const auto first = std::lower_bound(by_crc_.begin(), by_crc_.end(), crc,
                                      [](const Par2WantedSlice& a, uint32_t c) { return a.checksum.crc < c; });
  const auto last = std::upper_bound(first, by_crc_.end(), crc,
                                     [](uint32_t c, const Par2WantedSlice& a) { return c < a.checksum.crc; });
  return {first, last};
}

const Par2WantedSlice* Par2WantedSlices::Find(size_t file, int64_t slice) const {
  if (file >= by_file_.size() || slice < 0 || static_cast<size_t>(slice) >= by_file_[file].size()) return nullptr;
  return &by_crc_[by_file_[file][static_cast<size_t>(slice)]];
}

Par2SliceChecksum Par2WantedSlices::PaddedChecksum(const uint8_t* data, int64_t length) const {
  Md5 md5;
  md5.Update(data, static_cast<size_t>(length));
  for (int64_t left = slice_size_ - length; left > 0;) {
    const size_t part = static_cast<size_t>(std::min<int64_t>(left, sizeof kZeros));
    md5.Update(kZeros, part);
    left -= static_cast<int64_t>(part);
  }
  return {md5.Finish(), PaddedCrc(data, length)};
}

// The zeros' share: the CRC of the data moved on by their number, joined
// with the CRC of the zeros alone, which is worked out once for each length.
uint32_t Par2WantedSlices::PaddedCrc(const uint8_t* data, int64_t length) const {
  // A length that is not among the set's short lengths still gets a correct result; its zeros are
  // just worked through anew on every call.
  const auto known = std::lower_bound(short_lengths_.begin(), short_lengths_.end(), length);
  const uint32_t zeros_crc = known != short_lengths_.end() && *known == length
                                 ? zeros_crcs_[static_cast<size_t>(known - short_lengths_.begin())]
                                 : ZerosCrc(slice_size_ - length);
  return CombineCrc(CrcOfBlock(data, static_cast<size_t>(length)), zeros_crc, slice_size_ - length);
}

}  // namespace partiva
