#include "recovery/checked_piece_reader.h"

#include <algorithm>
#include <cstring>
#include <string>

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
    const int64_t take = std::min({count - done, stripe_size - within, length_ - position_});
    std::memcpy(out + done, stripe_.data() + within, static_cast<size_t>(take));
    done += take;
    position_ += take;
  }
  return done;
}

void CheckedPieceReader::LoadStripe(int64_t stripe) {
  loaded_ = -1;
  if (!store_.ReadGoodStripe(piece_, stripe, stripe_.data())) {
    const int64_t more = store_.Rebuild(stripe, {piece_}, {stripe_.data()}, {piece_});
    const int64_t first = stripe * store_.Layout().stripe_size;
    const int64_t last = first + store_.StripeLength(piece_, stripe) - 1;
    if (more > 0) {
      throw RebuildError("Cannot rebuild bytes " + std::to_string(first) + " to " + std::to_string(last) + " of " +
                         store_.NameOf(piece_) + ": too many pieces of its group are missing or damaged there; " +
                         std::to_string(more) + " more good " + (more == 1 ? "piece" : "pieces") +
                         " would be needed");
    }
    if (!rebuilt_.empty() && rebuilt_.back().second + 1 == first) {
      rebuilt_.back().second = last;
    } else {
      rebuilt_.emplace_back(first, last);
    }
  }
  loaded_ = stripe;
}

std::vector<std::pair<int64_t, int64_t>> CheckedPieceReader::TakeRebuilt() {
  std::vector<std::pair<int64_t, int64_t>> taken;
  taken.swap(rebuilt_);
  return taken;
}

}  // namespace partiva
