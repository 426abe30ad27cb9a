/*
 * Cuts each source into a front part kept as nibbles and a tail left where it is, then adds both
 * parts' products into a dest. Take must run before MultiplyAddInto, which reads the pointers it
 * stored; a split_bytes_ of 0 marks the path without a split.
 */
#include "par2/gf16_split_sources.h"

#include "par2/gf16.h"
#include "par2/gf16_shuffle.h"

namespace partiva::gf16 {
namespace {

bool SplitPays() { return Avx2Available() && !AffineAvailable(); }

}  // namespace

void SplitSources::Take(const uint8_t* const* sources, size_t count, size_t bytes) {
  sources_.assign(sources, sources + count);
  bytes_ = bytes;
  // Rounded down to whole steps: 300 bytes give 256 split and a tail of 44, and fewer than 128
  // give no split.
  split_bytes_ = SplitPays() ? bytes / kSplitStep * kSplitStep : 0;
  if (split_bytes_ == 0) return;
  const size_t each = SplitLength(split_bytes_);
  // Growing may move the buffer, so the pointers in splits_ are set only after it.
  if (buffer_.size() < each * count) buffer_.resize(each * count);
  splits_.resize(count);
  tails_.resize(count);
  for (size_t i = 0; i < count; ++i) {
    splits_[i] = buffer_.data() + each * i;
    Avx2SplitNibbles(sources[i], split_bytes_, buffer_.data() + each * i);
    tails_[i] = sources[i] + split_bytes_;
  }
}

void SplitSources::MultiplyAddInto(const PreparedFactor* factors, uint8_t* dest) const {
  if (split_bytes_ == 0) return MultiplyAddMany(sources_.data(), factors, sources_.size(), dest, bytes_);
  Avx2MultiplyAddSplit(splits_.data(), factors, splits_.size(), dest, split_bytes_);
  if (split_bytes_ < bytes_) {
    MultiplyAddMany(tails_.data(), factors, tails_.size(), dest + split_bytes_, bytes_ - split_bytes_);
  }
}

}  // namespace partiva::gf16
