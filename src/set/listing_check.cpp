/*
 * Compares measured lengths and CRC-32s with the set's lists and returns one text for each
 * disagreement, an empty result meaning no objection. One function looks up a single piece by
 * name, the other holds the whole original against the manifest; neither reads a file, so the
 * caller supplies the figures.
 */
#include "set/listing_check.h"

#include <algorithm>
#include <optional>

#include "support/crc32.h"
#include "support/path_parts.h"
#include "support/shown_text.h"

namespace partiva {

std::vector<std::string> PieceListingFaults(const PieceSet& set, const std::string& name, const std::string& how,
                                            int64_t length, uint32_t crc) {
  std::vector<std::string> faults;
  const std::string shown = EscapeControlCharacters(name);
  // Matched on the raw name; the escaped one is for the texts only.
  auto listed =
      std::find_if(set.pieces.begin(), set.pieces.end(), [&](const SetPiece& piece) { return piece.name == name; });
  // An unlisted name has no figures to compare, so the check ends here, without a fault if the set
  // has no lists at all.
  if (listed == set.pieces.end()) {
    const bool both = !set.manifest_path.empty() && set.HasSfv();
    if (set.Listed()) {
      faults.push_back(shown + ": " + how + ", but " + set.ListNames() + (both ? " do" : " does") + " not list it");
    }
    return faults;
  }
  // Length and CRC-32 are tested independently: 100 bytes where 120 are listed, with another
  // CRC-32 as well, gives two texts.
  if (listed->listed_size && length != *listed->listed_size) {
    faults.push_back(shown + ": " + how + " with " + std::to_string(length) + " bytes where " +
                     std::to_string(*listed->listed_size) + " are listed");
  }
  // May hold nothing, and then the CRC-32 goes unjudged.
  const std::optional<uint32_t> listed_crc = set.TrustedCrc(*listed);
  if (listed_crc && crc != *listed_crc) {
    faults.push_back(shown + ": " + how + " with CRC-32 " + CrcToHex(crc) + " where " + CrcToHex(*listed_crc) +
                     " is listed");
  }
  return faults;
}

std::vector<std::string> OriginalListingFaults(const PieceSet& set, const std::string& subject, int64_t size,
                                               uint32_t crc) {
  std::vector<std::string> faults;
  if (!set.manifest) return faults;
  const std::string manifest = ExtractFileName(set.manifest_path);
  if (size != set.manifest->original_size) {
    faults.push_back(subject + " has " + std::to_string(size) + " bytes where " + manifest + " gives Original Size " +
                     std::to_string(set.manifest->original_size));
  }
  if (crc != set.manifest->source_crc) {
    faults.push_back(subject + " has CRC-32 " + CrcToHex(crc) + " where " + manifest + " gives Source CRC32 " +
                     CrcToHex(set.manifest->source_crc));
  }
  return faults;
}

}  // namespace partiva
