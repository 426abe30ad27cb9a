// A data piece read as its set's recovery header says it must be: stripe by
// stripe, each held against its CRC-32 and, when it is missing or damaged,
// rebuilt from the other pieces of its code group and held against it
// again. The piece's file itself is never written.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "recovery/stripe_store.h"

namespace partiva {

// A stripe that too many pieces of its group have lost (the message names
// the piece, the bytes and how many more good pieces it would need), or
// whose rebuilt bytes do not have its CRC-32.
class RebuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CheckedPieceReader {
 public:
  CheckedPieceReader(StripeStore& store, int64_t data_index);

  // The piece's length in the set, whatever its file holds.
  int64_t Length() const { return length_; }
  // Up to count bytes from where the last read ended; fewer only at the
  // piece's end. Raises RebuildError when a stripe can be neither read nor
  // rebuilt to its CRC-32.
  int64_t Read(void* buffer, int64_t count);
  // The stripes of the piece rebuilt since the last call, in order.
  std::vector<int64_t> TakeRebuilt();

 private:
  void LoadStripe(int64_t stripe);

  StripeStore& store_;
  int64_t piece_;
  int64_t length_;
  int64_t position_ = 0;
  int64_t loaded_ = -1;  // the stripe in stripe_, or -1
  std::vector<uint8_t> stripe_;
  std::vector<int64_t> rebuilt_;
};

}  // namespace partiva
