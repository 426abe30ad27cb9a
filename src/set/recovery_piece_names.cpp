/*
 * Writes recovery piece names and reads their numbers back; reading accepts only what writing
 * would produce, so the two must change together.
 */
#include "set/recovery_piece_names.h"

#include <cstdio>

namespace partiva {

std::string RecoveryPieceName(const std::string& stem, int64_t recovery_index) {
  char number[32];
  std::snprintf(number, sizeof number, ".rec%02lld", static_cast<long long>(recovery_index + 1));
  return stem + number;
}

int64_t RecoveryPieceNumber(const std::string& name, const std::string& stem) {
  const std::string prefix = stem + ".rec";
  // At least two characters must follow the prefix, so "a.rec" and "a.rec7" stop here.
  if (name.size() <= prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0) return 0;
  int64_t number = 0;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    const char c = name[i];
    // Tested before the multiplication, the bound keeps number at most 10,000,000,009, far from
    // int64_t overflow.
    if (c < '0' || c > '9' || number > 1'000'000'000) return 0;
    number = number * 10 + (c - '0');
  }
  // "a.rec7" is no name this program writes; "a.rec100" is.
  if (RecoveryPieceName(stem, number - 1) != name) return 0;
  return number;
}

}  // namespace partiva
