/*
 * Serves a data piece as one sequential stream while working a whole stripe at a time. Read copies
 * out of a one-stripe buffer and calls LoadStripe when the position enters another stripe;
 * LoadStripe fills it from the piece or, failing that, by rebuilding and checking. Rebuilt stripes
 * are noted for the caller to collect.
 */
#include "recovery/checked_piece_reader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "recovery/set_damage.h"
#include "support/crc32.h"

namespace partiva {

CheckedPieceReader::CheckedPieceReader(StripeStore& store, int64_t data_index)
    : store_(store),
      piece_(data_index),
      length_(store.Layout().DataPieceLength(data_index)),
      stripe_(static_cast<size_t>(store.Layout().stripe_size)) {}

int64_t CheckedPieceReader::Read(void* buffer, int64_t count) {
  const int64_t stripe_size = store_.Layout().stripe_size;
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count && position_ < length_) {
    const int64_t stripe = position_ / stripe_size;
    if (stripe != loaded_) LoadStripe(stripe);
    const int64_t within = position_ - stripe * stripe_size;
    // With stripes of 100 bytes and a piece of 250, reading 200 from position 180 takes 20 bytes
    // from stripe 1, then 50 from stripe 2, and returns 70.
    const int64_t take = std::min({count - done, stripe_size - within, length_ - position_});
    std::memcpy(out + done, stripe_.data() + within, static_cast<size_t>(take));
    done += take;
    position_ += take;
  }
  return done;
}

void CheckedPieceReader::LoadStripe(int64_t stripe) {
  // The buffer is about to be overwritten. If loading throws, it must not count as holding any
  // stripe, or a later Read could hand out unchecked bytes.
  loaded_ = -1;
  if (!store_.ReadGoodStripe(piece_, stripe, stripe_.data())) {
    const int64_t more = store_.Rebuild(stripe, {piece_}, {stripe_.data()}, {piece_});
    if (more > 0) {
      throw RebuildError("Cannot rebuild " + StripeStretchesText(store_, piece_, {stripe}) + " of " +
                         store_.NameOf(piece_) + ": too many pieces of its group are missing or damaged there; " +
                         std::to_string(more) + " more good " + (more == 1 ? "piece" : "pieces") + " would be needed");
    }
    // The code gives the bytes its inputs make; only the header's CRC says
    // they are the piece's. A stripe rebuilt to anything else never leaves.
    const int64_t length = store_.StripeLength(piece_, stripe);
    if (CrcOfBlock(stripe_.data(), static_cast<size_t>(length)) != store_.ExpectedCrc(piece_, stripe)) {
      throw RebuildError("Cannot rebuild " + StripeStretchesText(store_, piece_, {stripe}) + " of " +
                         store_.NameOf(piece_) + ": the other pieces of its group make bytes without the CRC-32 " +
                         "the recovery pieces give them");
    }
    // Noted only after the CRC matched, so a failed rebuild is never reported as done.
    rebuilt_.push_back(stripe);
  }
  loaded_ = stripe;
}

std::vector<int64_t> CheckedPieceReader::TakeRebuilt() {
  std::vector<int64_t> taken;
  // The swap leaves rebuilt_ empty, so a stripe is handed over once.
  taken.swap(rebuilt_);
  return taken;
}

}  // namespace partiva
