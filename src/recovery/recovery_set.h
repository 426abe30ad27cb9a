// The recovery pieces that lie beside a set, and the one header that
// describes it. Which pieces count is decided by OpenSet
// (recovery/set_opening.h), the set's one order of trust.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recovery/recovery_header.h"

namespace partiva {

// A file named like one of the set's recovery pieces that is not used, and why.
struct RefusedRecoveryPiece {
  std::string name;
  std::string reason;
  // Its number is beyond the set's own recovery pieces: no piece of the set
  // is lost with it, and no run counts it against the set.
  bool stray = false;

  std::string Text() const { return name + ": " + reason; }
};

struct RecoveryPieces {
  std::optional<RecoveryHeader> header;  // none when no recovery piece can be used
  std::string folder;                    // ends in a separator unless empty
  // Indexed by recovery index: the path of a usable recovery piece, or "".
  std::vector<std::string> paths;
  // Each file refused, in number order: "a.rec02: its header is damaged".
  std::vector<RefusedRecoveryPiece> refused;

  bool Usable() const { return header.has_value(); }
  int64_t Found() const;
};

// The names in folder ("" is the current folder) that are recovery pieces
// of stem, in number order; their headers are not read.
std::vector<std::string> RecoveryPieceNames(const std::string& folder, const std::string& stem);

}  // namespace partiva
