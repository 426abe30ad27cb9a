/*
 * Derives groups, piece lengths and stripes from the five figures of a layout. Nothing is cached,
 * so a changed field takes effect in the next call.
 */
#include "recovery/recovery_layout.h"

#include <algorithm>
#include <cstdio>

namespace partiva {
namespace {

// 10 by 4 gives 3. A divisor of 0 gives 0, so a default layout has no groups or stripes.
int64_t DivideRoundingUp(int64_t a, int64_t b) { return b <= 0 ? 0 : (a + b - 1) / b; }

}  // namespace

// With 2 recovery pieces, 300 data pieces form groups of 253 and 47. At least 1, because callers
// divide by it.
int64_t RecoveryLayout::GroupWidth() const {
  return std::max<int64_t>(1, std::min<int64_t>(data_count, kMaxCodeGroupPieces - recovery_count));
}

int64_t RecoveryLayout::GroupCount() const { return DivideRoundingUp(data_count, GroupWidth()); }

int64_t RecoveryLayout::GroupOfData(int64_t data_index) const { return data_index / GroupWidth(); }

int64_t RecoveryLayout::FirstDataOf(int64_t group) const { return group * GroupWidth(); }

int64_t RecoveryLayout::DataCountOf(int64_t group) const {
  return std::min(GroupWidth(), data_count - FirstDataOf(group));
}

// 10 bytes in pieces of 4 give 4, 4, 2, then 0 past the end.
int64_t RecoveryLayout::DataPieceLength(int64_t data_index) const {
  const int64_t start = data_index * piece_size;
  return std::clamp<int64_t>(original_size - start, 0, piece_size);
}

int64_t RecoveryLayout::ColumnLength(int64_t group) const { return DataPieceLength(FirstDataOf(group)); }

int64_t RecoveryLayout::StripeCount() const {
  // An original smaller than one piece counts only its own stripes.
  return DivideRoundingUp(std::min(piece_size, original_size), stripe_size);
}

int64_t RecoveryLayout::StripeLengthIn(int64_t piece_length, int64_t stripe) const {
  return std::clamp<int64_t>(piece_length - stripe * stripe_size, 0, stripe_size);
}

int64_t ChooseStripeSize(int64_t piece_size) {
  constexpr int64_t kMiB = 1 << 20;
  constexpr int64_t kMostStripes = 65536;
  // 100 GiB over 65536 stripes is 1638400 bytes each, rounded up to 2 MiB.
  return std::max<int64_t>(kMiB, DivideRoundingUp(DivideRoundingUp(piece_size, kMostStripes), kMiB) * kMiB);
}

RecoveryLayout MakeRecoveryLayout(int64_t original_size, int64_t piece_size, int32_t recovery_count) {
  RecoveryLayout layout;
  layout.original_size = original_size;
  layout.piece_size = piece_size;
  layout.stripe_size = ChooseStripeSize(piece_size);
  layout.data_count = DivideRoundingUp(original_size, piece_size);
  layout.recovery_count = recovery_count;
  return layout;
}

std::string DataPieceName(const std::string& stem, int64_t data_index) {
  char number[32];
  std::snprintf(number, sizeof number, ".%04lld", static_cast<long long>(data_index + 1));
  return stem + number;
}

}  // namespace partiva
