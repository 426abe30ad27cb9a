// The largest set a split makes: every run that reads a set holds what it
// is told (a recovery piece's header above all) against these.
#pragma once

#include <cstdint>
#include <vector>

namespace partiva {

// The largest piece is what the window's custom-size edit can hold: a signed
// 32-bit number of KB, (2^31 - 1) x 1024 bytes, just under 2 TiB. Pieces of
// 2 GiB and more are there for file systems such as FAT32 (4 GiB - 1 per
// file); the transfer buffer stays below 2^31 bytes whatever the piece size.
// Piece numbers are written with four digits, so a split that makes 10000
// pieces or more is not offered.
inline constexpr int64_t kMaxPieceSize = int64_t{2147483647} * 1024;
inline constexpr int64_t kMaxPieceCount = 9999;

// A piece size the run accepts: 1 to kMaxPieceSize bytes.
bool IsValidSplitSize(int64_t split_size);

// The number of pieces a split of source_size bytes into pieces of
// split_size (valid) bytes makes: the last one holds the rest, so an exact
// multiple makes no empty piece after it, and an empty source makes none.
int64_t SplitPieceCount(int64_t source_size, int64_t split_size);

// The sizes of those pieces, in order: all split_size but the last.
std::vector<int64_t> SplitPieceSizes(int64_t source_size, int64_t split_size);

}  // namespace partiva
