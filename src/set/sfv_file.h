// SFV files: one line per file, its name, one space and its CRC-32 as eight
// hexadecimal digits; lines starting with ';' are comments. Read by the usual
// SFV tools, so a set of pieces can be checked anywhere. A name may hold and
// begin with blanks; it cannot begin with ';' nor hold a line break.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace partiva {

struct SfvEntry {
  std::string name;  // the file name as listed
  uint32_t crc = 0;
};

// A comment line with the banner, then the entries; CR LF line ends, as the
// manifest has.
std::string SfvText(const std::vector<SfvEntry>& entries);

// The entries of an SFV text; path only names the file in messages. Comments
// (a ';' as the line's first byte) and blank lines are skipped; a name is
// everything before the last blank-separated field, the checksum, leading
// blanks included. A text without entries is the SFV of an empty set.
// Throws ListingError for a line that is no entry, a name listed twice, or
// more than kMaxListingEntries entries.
std::vector<SfvEntry> ParseSfv(std::string_view text, const std::string& path);

// ParseSfv of the file's text (ReadListingText).
std::vector<SfvEntry> ReadSfv(const std::string& path);

// Eight hexadecimal digits of either case as a CRC value; false for any other text.
bool ParseCrcHex(std::string_view text, uint32_t& crc);

}  // namespace partiva
