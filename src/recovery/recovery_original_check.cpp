/*
 * Compares size and CRC-32 with the header separately, so a file wrong in both yields two texts,
 * size first. An empty result is the only sign of success, and the caller has to have measured
 * both values over the whole file.
 */
#include "recovery/recovery_original_check.h"

#include "support/crc32.h"

namespace partiva {

std::vector<std::string> RecoveryOriginalFaults(const RecoveryHeader& header, const std::string& subject, int64_t size,
                                                uint32_t crc) {
  std::vector<std::string> faults;
  if (size != header.layout.original_size) {
    faults.push_back(subject + " has " + std::to_string(size) + " bytes where the recovery pieces give the " +
                     "original's size as " + std::to_string(header.layout.original_size));
  }
  if (crc != header.source_crc) {
    faults.push_back(subject + " has CRC-32 " + CrcToHex(crc) + " where the recovery pieces give the original's " +
                     "CRC-32 as " + CrcToHex(header.source_crc));
  }
  return faults;
}

}  // namespace partiva
