// The slice size of a set's PAR2 files. Both sides pay for the choice: the
// maker multiplies every byte of the set into every recovery slice, so its
// time grows with their number (the share times the slice count), while a
// par2 client's verify slows down when a piece ends inside a slice (it
// searches the piece's tail for the slice byte by byte) and its repair
// works a slice at a time. So the rule aims at about kPar2TargetRecovery
// recovery slices whatever the share, and cuts each piece into a whole
// number of slices, so that no piece but the last ends inside one.
#pragma once

#include <cstdint>
#include <vector>

namespace partiva {

// The recovery slices the rule aims at (see bench/par2_bench.sh).
inline constexpr int64_t kPar2TargetRecovery = 32;

// The slice size for pieces of piece_sizes (in order; every one but the
// last of the same size) and a share of percent: a multiple of 4 that
// divides the first piece's size when one near the aim does, giving at
// most 32,768 slices in all.
int64_t ChoosePar2SliceSize(const std::vector<int64_t>& piece_sizes, int percent);

}  // namespace partiva
