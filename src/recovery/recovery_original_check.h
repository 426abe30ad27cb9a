// The whole original, as a run wrote it, held against what the recovery
// header says of it: the same texts for the file join and the stream join.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recovery/recovery_header.h"

namespace partiva {

// size bytes with CRC-32 crc against the header's original size and
// Source CRC32; subject begins each text ("The joined file"). None when
// both hold.
std::vector<std::string> RecoveryOriginalFaults(const RecoveryHeader& header, const std::string& subject, int64_t size,
                                                uint32_t crc);

}  // namespace partiva
