// The one way to open a set, from any file of it: a piece, its manifest
// (.info), its SFV file (.sfv) or a recovery piece (.rec01). The Join page,
// the command line, the join, verify and repair all see a set through it.
//
// The order of trust: the set's lists (manifest, SFV) outrank the recovery
// pieces' headers. A header that a list contradicts was made for another
// split and is refused by name; only where no list exists do the headers
// decide among themselves (docs/recovery-format.md).
#pragma once

#include <cstdint>
#include <string>

#include "recovery/recovery_set.h"
#include "set/piece_set.h"
#include "support/crc_combine.h"

namespace partiva {

struct OpenedSet {
  std::string error;        // why the file names no set; the rest is then empty
  PieceSet set;             // pieces in number order, lists, findings
  RecoveryPieces recovery;  // the usable recovery pieces, and every file refused with its reason
};

// Opens the set that file belongs to, recovery headers included.
OpenedSet OpenSet(const std::string& file);

// The recovery pieces beside a set already found from names, sizes and lists
// (the Join page's set, which reads no header on a keystroke): each header
// held against the set's lists, then against the others.
RecoveryPieces TrustedRecoveryPieces(const PieceSet& set);

// The CRC-32 of a data piece (0-based) as the header's stripe CRCs make it:
// that of every piece whose stripes all have their CRCs, read or rebuilt.
uint32_t HeaderPieceCrc(const RecoveryHeader& header, int64_t data_index);
uint32_t HeaderPieceCrc(const RecoveryHeader& header, int64_t data_index, const CrcCombiner& whole_stripe);

// The reason given for a header that a list contradicts.
std::string AnotherSplitReason(const std::string& stem);

// The reason given for a name beyond the set's own recovery pieces.
inline constexpr char kNotPartOfThisSet[] = "not part of this set";

}  // namespace partiva
