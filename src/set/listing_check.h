// A piece, or the whole original, held against what the set's lists say of
// it: the one check that every run makes of bytes it read, rebuilt or wrote
// before it trusts them, so that the file join, the stream join and repair
// refuse the same bytes for the same reasons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "set/piece_set.h"

namespace partiva {

// The piece named name, as a run found it: length bytes with CRC-32 crc.
// how says what the run did to it, for the texts ("rebuilt" gives
// "a.0002: rebuilt with CRC-32 ... where ... is listed"). Each fault is
// one text: a piece the lists do not name while the set has lists, a length
// other than the manifest's, a CRC-32 other than the one the lists vouch
// for (PieceSet::TrustedCrc). None when the lists say nothing against it.
std::vector<std::string> PieceListingFaults(const PieceSet& set, const std::string& name, const std::string& how,
                                            int64_t length, uint32_t crc);

// The whole original, size bytes with CRC-32 crc, held against the
// manifest's Original Size and Source CRC32. subject begins each text
// ("The joined file"). None without a manifest.
std::vector<std::string> OriginalListingFaults(const PieceSet& set, const std::string& subject, int64_t size,
                                               uint32_t crc);

}  // namespace partiva
