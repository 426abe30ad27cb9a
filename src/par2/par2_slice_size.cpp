#include "par2/par2_slice_size.h"

#include <algorithm>
#include <cstdlib>

namespace partiva {
namespace {

int64_t SliceCount(const std::vector<int64_t>& piece_sizes, int64_t slice_size) {
  int64_t count = 0;
  for (int64_t size : piece_sizes) count += (size + slice_size - 1) / slice_size;
  return count;
}

int64_t RoundUpToFour(int64_t value) { return (value + 3) / 4 * 4; }

bool CutsEvenly(int64_t piece, int64_t count) { return piece % count == 0 && (piece / count) % 4 == 0; }

}  // namespace

int64_t ChoosePar2SliceSize(const std::vector<int64_t>& piece_sizes, int percent) {
  if (piece_sizes.empty() || percent < 1) return 4;
  const int64_t piece = std::max<int64_t>(piece_sizes.front(), 1);
  int64_t total = 0;
  for (int64_t size : piece_sizes) total += size;
  // Slices in all, and so per piece, for about the aimed recovery slices.
  const int64_t wanted = std::max<int64_t>(1, kPar2TargetRecovery * 100 / percent);
  const int64_t pieces = std::max<int64_t>(1, (total + piece - 1) / piece);
  const int64_t per_piece = std::clamp<int64_t>((wanted + pieces / 2) / pieces, 1, piece);
  // Of the counts from half to twice the aim, the nearest that cuts the
  // piece into slices of a multiple of 4 bytes with nothing left over.
  int64_t slice_size = RoundUpToFour((piece + per_piece - 1) / per_piece);
  for (int64_t distance = 0; distance <= per_piece; ++distance) {
    const int64_t below = per_piece - distance;
    const int64_t above = per_piece + distance;
    if (below * 2 >= per_piece && below >= 1 && CutsEvenly(piece, below)) {
      slice_size = piece / below;
      break;
    }
    if (above <= 2 * per_piece && CutsEvenly(piece, above)) {
      slice_size = piece / above;
      break;
    }
  }
  while (SliceCount(piece_sizes, slice_size) > 32768) slice_size = RoundUpToFour(slice_size + slice_size / 8 + 1);
  return slice_size;
}

}  // namespace partiva
