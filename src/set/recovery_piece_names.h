// The names of a set's recovery pieces: "<stem>.rec01", "<stem>.rec02", ...
// Known to the set's own rules, so that a folder's names alone say which
// files look like recovery pieces, without a header being read.
#pragma once

#include <cstdint>
#include <string>

namespace partiva {

// "<stem>.rec01": recovery pieces are numbered from 1 across the whole set,
// with at least two digits.
std::string RecoveryPieceName(const std::string& stem, int64_t recovery_index);

// The number of a recovery piece's name ("a.rec07" of stem "a" is 7), or 0.
int64_t RecoveryPieceNumber(const std::string& name, const std::string& stem);

}  // namespace partiva
