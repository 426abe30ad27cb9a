// Whether the PAR2 files cover what is wrong with a set: a par2 client
// rebuilds only the files its PAR2 files describe, so a piece that is
// missing or damaged and not described stays so after a repair, however
// many recovery slices there are.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "par2/par2_set_check.h"
#include "set/piece_set.h"

namespace partiva {

// Names in check.uncovered each piece of set that the PAR2 files do not
// describe and that is missing, of another size than listed, or of another
// CRC-32 than its SFV line (crcs[i] for set.pieces[i]; read here where
// empty and the SFV lists one).
void NoteUncoveredPieces(Par2SetCheck& check, const PieceSet& set, const std::vector<std::optional<uint32_t>>& crcs);

}  // namespace partiva
