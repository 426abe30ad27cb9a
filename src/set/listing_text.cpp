/*
 * Loads a list of pieces into memory and cuts it into lines and bare file names. ReadListingText
 * turns away unsuitable files in order of cost: by length before anything is allocated, then by
 * content, then by number of lines. RefuseTooManyEntries applies the final limit once the entries
 * have been counted.
 */
#include "set/listing_text.h"

#include <algorithm>

#include "support/raw_file.h"

namespace partiva {

std::string ReadListingText(const std::string& path) {
  RawFile file = RawFile::OpenForReading(path);
  int64_t length = file.Length();
  if (length > kMaxListingBytes) {
    throw ListingError("'" + path + "' is too long to be a list of pieces: " + std::to_string(length) +
                       " bytes, where a list of " + std::to_string(kMaxListingEntries) + " pieces has at most " +
                       std::to_string(kMaxListingBytes));
  }
  std::string text(static_cast<size_t>(length), '\0');
  // Trims to what was really read. After a short read the '\0' filler would otherwise remain and
  // make the next test reject a good text file.
  text.resize(static_cast<size_t>(file.Read(text.data(), length)));
  file.Close();
  if (text.find('\0') != std::string::npos) throw ListingError("'" + path + "' is not a text file");
  // Each entry may come with a comment line; counted before the lines are
  // cut apart, so a file of nothing but line ends costs no more than this.
  constexpr int64_t kMaxLines = 2 * kMaxListingEntries + 1000;
  if (std::count(text.begin(), text.end(), '\n') > kMaxLines) {
    throw ListingError("'" + path + "' has more than " + std::to_string(kMaxLines) + " lines: it is no list of pieces");
  }
  return text;
}

void RefuseTooManyEntries(size_t count, const std::string& path) {
  if (static_cast<int64_t>(count) <= kMaxListingEntries) return;
  throw ListingError("'" + path + "' lists " + std::to_string(count) + " files, more than the " +
                     std::to_string(kMaxListingEntries) + " pieces a set can have: it is no list of pieces");
}

// The lines are views into text, so its storage must outlive them. "a\r\nb\n" gives "a" and "b": a
// final line end adds no empty line, while blank lines in between are kept.
std::vector<std::string_view> ListingLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Cuts at '/' only, so a backslash stays part of the name; "x/a.0001" gives "a.0001", and a
// trailing '/' gives an empty name.
std::string ListedFileName(std::string_view listed) {
  size_t slash = listed.find_last_of('/');
  return std::string(slash == std::string_view::npos ? listed : listed.substr(slash + 1));
}

}  // namespace partiva
