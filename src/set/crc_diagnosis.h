// What the pieces' own CRC-32s say against the set's lists: which piece is
// damaged, or which list is wrong. A damaged piece is named once; a piece
// that agrees with one list and not with the other condemns that list, not
// itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "set/piece_set.h"

namespace partiva {

enum class CrcFault {
  Damaged,    // a piece's bytes are not what the lists say
  WrongList,  // a list says what neither the pieces nor the other list say
};

// One fault and its log text. name is the piece it concerns, or the list's
// file name for a list's fault (empty when the fault has no one name).
struct CrcFinding {
  CrcFault fault;
  std::string name;
  std::string text;
};

// piece_crcs[i] is the CRC-32 of set.pieces[i] as read from its bytes, or
// nothing when it was not read (missing, of the wrong size, unreadable).
// The manifest's Source CRC32 speaks only when every piece was read.
std::vector<CrcFinding> DiagnoseSetCrcs(const PieceSet& set, const std::vector<std::optional<uint32_t>>& piece_crcs);

}  // namespace partiva
