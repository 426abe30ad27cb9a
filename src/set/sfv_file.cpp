#include "set/sfv_file.h"

#include <set>

#include "set/listing_text.h"
#include "support/crc32.h"
#include "support/hex_digit.h"
#include "support/run_error.h"
#include "support/shown_text.h"

namespace partiva {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool AllBlank(std::string_view text) { return TrimTrailingBlanks(text).empty(); }

// Long lines are cut in messages, and control characters shown as escapes:
// the file may be anything.
std::string Quoted(std::string_view line) {
  constexpr size_t kShown = 60;
  return "'" + EscapeControlCharacters(line.substr(0, kShown)) + (line.size() > kShown ? "...'" : "'");
}

// The entry of one line that is neither blank nor a comment: the name is
// everything before the last blank-separated field, which is the CRC-32.
// Leading blanks belong to the name, as other SFV tools read them.
bool ParseEntry(std::string_view line, SfvEntry& entry) {
  line = TrimTrailingBlanks(line);
  size_t blank = line.find_last_of(" \t");
  if (blank == std::string_view::npos || !ParseCrcHex(line.substr(blank + 1), entry.crc)) return false;
  std::string_view name = TrimTrailingBlanks(line.substr(0, blank));
  if (name.empty()) return false;
  entry.name = std::string(name);
  return true;
}

}  // namespace

bool ParseCrcHex(std::string_view text, uint32_t& crc) {
  if (text.size() != 8) return false;
  uint32_t value = 0;
  for (char c : text) {
    int digit = HexValue(c);
    if (digit < 0) return false;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  crc = value;
  return true;
}

std::string SfvText(const std::vector<SfvEntry>& entries) {
  std::string text = "; " + BannerLine() + "\r\n";
  for (const SfvEntry& entry : entries) text += entry.name + " " + CrcToHex(entry.crc) + "\r\n";
  return text;
}

std::vector<SfvEntry> ParseSfv(std::string_view text, const std::string& path) {
  std::vector<std::string_view> lines = ListingLines(text);
  size_t count = 0;
  for (std::string_view line : lines) count += !AllBlank(line) && !line.starts_with(';');
  RefuseTooManyEntries(count, path);
  std::vector<SfvEntry> entries;
  entries.reserve(count);
  std::set<std::string, std::less<>> names;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (AllBlank(lines[i]) || lines[i].starts_with(';')) continue;
    SfvEntry entry;
    if (!ParseEntry(lines[i], entry)) {
      throw ListingError("'" + path + "' line " + std::to_string(i + 1) +
                         " is not a name and a CRC-32: " + Quoted(lines[i]));
    }
    if (!names.insert(entry.name).second) throw ListingError("'" + path + "' lists " + Quoted(entry.name) + " twice");
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<SfvEntry> ReadSfv(const std::string& path) { return ParseSfv(ReadListingText(path), path); }

}  // namespace partiva
