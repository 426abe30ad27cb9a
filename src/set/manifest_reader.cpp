/*
 * Turns a manifest's text into a Manifest or throws an error that names the file. The line that
 * heads the piece list is found first; the figures are then looked up by key above it, in whatever
 * order they stand, and the non-empty lines below it become the pieces. A required figure that is
 * missing, doubled or malformed ends the reading, and so does a piece count that does not fit the
 * two sizes.
 */
#include "set/manifest_reader.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "set/listing_text.h"
#include "set/sfv_file.h"
#include "support/utc_time_text.h"

namespace partiva {
namespace {

constexpr std::string_view kFileListLine = "File List:";

class ManifestParser {
 public:
  ManifestParser(std::string_view text, const std::string& path) : path_(path), lines_(ListingLines(text)) {}

  Manifest Parse();

 private:
  std::string_view Figure(std::string_view key) const;
  int64_t Bytes(std::string_view key) const;
  uint32_t Crc(std::string_view key) const;
  std::optional<int64_t> Time(std::string_view key) const;
  [[noreturn]] void Fail(const std::string& what) const;

  // A reference, as the lines below are views into the caller's text: both must outlive the
  // parser.
  const std::string& path_;
  std::vector<std::string_view> lines_;
  size_t file_list_ = 0;  // index of the "File List:" line
};

Manifest ManifestParser::Parse() {
  auto list = std::find(lines_.begin(), lines_.end(), kFileListLine);
  if (list == lines_.end()) Fail("has no \"File List:\" line: it is no manifest or it was cut short");
  // Set before the first lookup, since Figure and Time search only the lines above this index.
  file_list_ = static_cast<size_t>(list - lines_.begin());

  Manifest manifest;
  manifest.original_file = std::string(Figure("Original File: "));
  manifest.original_size = Bytes("Original Size: ");
  manifest.split_size = Bytes("Split Size: ");
  manifest.source_crc = Crc("Source CRC32: ");
  manifest.target_crc = Crc("Target CRC32: ");
  manifest.original_modified = Time("Original Modified: ");
  // Bytes lets 0 through, and the piece count below divides by this figure.
  if (manifest.split_size < 1) Fail("gives a piece size of 0 bytes");
  size_t listed = 0;
  // Counted before a line is copied, so a list that is too long is refused without building its
  // strings.
  for (size_t i = file_list_ + 1; i < lines_.size(); ++i) listed += !lines_[i].empty();
  RefuseTooManyEntries(listed, path_);
  manifest.pieces.reserve(listed);
  for (size_t i = file_list_ + 1; i < lines_.size(); ++i) {
    if (!lines_[i].empty()) manifest.pieces.emplace_back(lines_[i]);
  }
  // Rounded up without adding the two sizes, a sum that could overflow: 10 bytes in pieces of 4
  // make 2 + 1 = 3, 8 bytes make 2, and 0 bytes make none.
  int64_t count = manifest.original_size / manifest.split_size + (manifest.original_size % manifest.split_size != 0);
  if (static_cast<int64_t>(manifest.pieces.size()) != count) {
    Fail("lists " + std::to_string(manifest.pieces.size()) + " pieces, but " + std::to_string(manifest.original_size) +
         " bytes in pieces of " + std::to_string(manifest.split_size) + " bytes make " + std::to_string(count));
  }
  return manifest;
}

// The text after key on the one line before "File List:" that starts with it.
std::string_view ManifestParser::Figure(std::string_view key) const {
  std::optional<std::string_view> found;
  for (size_t i = 0; i < file_list_; ++i) {
    if (!lines_[i].starts_with(key)) continue;
    if (found) Fail("has more than one \"" + std::string(key.substr(0, key.size() - 2)) + "\" line");
    found = lines_[i].substr(key.size());
  }
  if (!found || found->empty()) Fail("has no \"" + std::string(key.substr(0, key.size() - 2)) + "\" figure");
  return *found;
}

int64_t ManifestParser::Bytes(std::string_view key) const {
  std::string_view text = Figure(key);
  int64_t value = -1;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts a minus sign, hence the test for a negative value. What follows the digits
  // must be exactly " bytes": "12 bytes" passes, "12" and "12 KB" do not.
  if (error != std::errc() || value < 0 || std::string_view(end, text.data() + text.size() - end) != " bytes") {
    Fail("has no byte count after \"" + std::string(key) + "\"");
  }
  return value;
}

uint32_t ManifestParser::Crc(std::string_view key) const {
  uint32_t crc = 0;
  if (!ParseCrcHex(Figure(key), crc)) Fail("has no eight-digit CRC-32 after \"" + std::string(key) + "\"");
  return crc;
}

// The time on the one line before "File List:" that starts with key. A
// time the reader cannot trust (malformed, or given twice) is none: the
// joined file then keeps the time of its making, as without the line.
std::optional<int64_t> ManifestParser::Time(std::string_view key) const {
  std::optional<int64_t> time;
  int lines = 0;
  for (size_t i = 0; i < file_list_; ++i) {
    if (!lines_[i].starts_with(key)) continue;
    ++lines;
    time = ParseUtcTimeText(lines_[i].substr(key.size()));
  }
  return lines == 1 ? time : std::nullopt;
}

void ManifestParser::Fail(const std::string& what) const { throw ListingError("the manifest '" + path_ + "' " + what); }

}  // namespace

// For 10 bytes in pieces of 4, index 2 gives 10 - 8 = 2, and index 3 gives -2, clamped to 0.
int64_t Manifest::ExpectedPieceSize(size_t index) const {
  int64_t before = static_cast<int64_t>(index) * split_size;
  return std::clamp<int64_t>(original_size - before, 0, split_size);
}

Manifest ParseManifest(std::string_view text, const std::string& path) { return ManifestParser(text, path).Parse(); }

Manifest ReadManifest(const std::string& path) { return ParseManifest(ReadListingText(path), path); }

}  // namespace partiva
