// Where the bytes of a set with recovery pieces lie: which data pieces form
// a code group, how each piece is cut into stripes, and how the recovery
// pieces are numbered. Pure arithmetic over the set's figures, shared by the
// split that writes recovery pieces and every run that reads them.
#pragma once

#include <cstdint>
#include <string>

#include "set/recovery_piece_names.h"

namespace partiva {

// The code works over bytes: a group of data and recovery pieces holds at
// most this many pieces.
inline constexpr int kMaxCodeGroupPieces = 255;
// The most recovery pieces a group can have.
inline constexpr int kMaxRecoveryPieces = 99;

struct RecoveryLayout {
  int64_t original_size = 0;
  int64_t piece_size = 0;
  int64_t stripe_size = 0;
  int64_t data_count = 0;      // data pieces in the whole set
  int32_t recovery_count = 0;  // recovery pieces of each group

  // The largest number of data pieces in one group.
  int64_t GroupWidth() const;
  int64_t GroupCount() const;
  // The group of a data piece (0-based).
  int64_t GroupOfData(int64_t data_index) const;
  int64_t FirstDataOf(int64_t group) const;
  int64_t DataCountOf(int64_t group) const;
  // A recovery piece's place in the set (0-based, group by group).
  int64_t RecoveryIndex(int64_t group, int32_t row) const { return group * recovery_count + row; }
  int64_t TotalRecoveryPieces() const { return GroupCount() * recovery_count; }

  int64_t DataPieceLength(int64_t data_index) const;
  // The length of each recovery piece's data: that of the group's longest
  // piece, its first (shorter pieces count as padded with zero bytes).
  int64_t ColumnLength(int64_t group) const;
  // Stripes of every piece of the set: those of the longest piece.
  int64_t StripeCount() const;
  // The bytes of stripe s within a piece of the given length (0 past its end).
  int64_t StripeLengthIn(int64_t piece_length, int64_t stripe) const;
};

// The stripe size for pieces of piece_size bytes: 1 MiB, larger only for
// pieces over 64 GiB, so that no piece has more than 65536 stripes.
int64_t ChooseStripeSize(int64_t piece_size);

// The layout of a split of original_size bytes into pieces of piece_size
// with recovery_count recovery pieces per group.
RecoveryLayout MakeRecoveryLayout(int64_t original_size, int64_t piece_size, int32_t recovery_count);

// "<stem>.0001": the name of a data piece (0-based index), as the split
// names it.
std::string DataPieceName(const std::string& stem, int64_t data_index);

}  // namespace partiva
