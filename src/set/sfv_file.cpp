#include "set/sfv_file.h"

#include <set>

#include "set/listing_text.h"
#include "support/crc32.h"
#include "support/text_file_write.h"
#include "support/run_report.h"

namespace partiva {
namespace {

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Long lines are cut in messages: the file may be anything.
std::string Quoted(std::string_view line) {
  constexpr size_t kShown = 60;
  return "'" + std::string(line.substr(0, kShown)) + (line.size() > kShown ? "...'" : "'");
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

void WriteSfv(const std::string& path, const std::vector<SfvEntry>& entries) { WriteTextFile(path, SfvText(entries)); }

std::vector<SfvEntry> ParseSfv(std::string_view text, const std::string& path) {
  std::vector<SfvEntry> entries;
  std::set<std::string, std::less<>> names;
  size_t line_number = 0;
  for (std::string_view raw : ListingLines(text)) {
    ++line_number;
    std::string_view line = TrimSpaces(raw);
    if (line.empty() || line.front() == ';') continue;
    size_t space = line.find_last_of(" \t");
    SfvEntry entry;
    if (space == std::string_view::npos || !ParseCrcHex(line.substr(space + 1), entry.crc) ||
        TrimSpaces(line.substr(0, space)).empty()) {
      throw ListingError("'" + path + "' line " + std::to_string(line_number) + " is not a name and a CRC-32: " +
                         Quoted(line));
    }
    entry.name = TrimSpaces(line.substr(0, space));
    if (!names.insert(entry.name).second) {
      throw ListingError("'" + path + "' lists '" + entry.name + "' twice");
    }
    entries.push_back(std::move(entry));
  }
  if (entries.empty()) throw ListingError("'" + path + "' lists no files");
  return entries;
}

std::vector<SfvEntry> ReadSfv(const std::string& path) { return ParseSfv(ReadListingText(path), path); }

}  // namespace partiva
