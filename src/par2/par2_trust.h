// PAR2 files in the set's order of trust. Where a manifest or SFV lists the
// set, it decides: PAR2 files whose descriptions contradict what those lists
// prove were made for another version of the file. They are named once and
// set aside: they fail nothing, and no repair from them is advised, since
// par2 would write that other version over good pieces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "par2/par2_set_check.h"
#include "set/piece_set.h"

namespace partiva {

// The pieces the set's lists prove good, from their CRC-32s as read
// (crcs[i] for set.pieces[i], nothing where unread): every piece when the
// manifest proves the set whole (each piece there, of its listed size, their
// CRCs combined making its Source CRC32), otherwise each piece that matches
// its SFV line.
std::vector<bool> PiecesProvenGood(const PieceSet& set, const std::vector<std::optional<uint32_t>>& crcs);

// "a.par2: made for another version of this set, not used".
std::string AnotherVersionText(const std::string& index_name);

// Holds check against the set's manifest and SFV. PAR2 files that describe
// a piece the lists do not list, or find fault with a piece they prove good,
// are set aside: not usable, no findings, and their one line as problems.
// CRCs not given (crcs[i] empty) are read here where the lists need them:
// with an SFV, of the pieces that findings name; with a manifest alone, of
// every piece, and only once the PAR2 files find fault. A set that only PAR2
// files list is left as it is. True when the PAR2 files were set aside.
bool WeighPar2Check(Par2SetCheck& check, const PieceSet& set, std::vector<std::optional<uint32_t>> crcs);

}  // namespace partiva
