// The text of a manifest or SFV file, read with care: such files arrive from
// elsewhere and may be truncated, binary or absurdly long.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace partiva {

// A manifest or SFV file that cannot serve as a list of pieces; the message
// names the file and what is wrong with it.
class ListingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The most entries a manifest or SFV file may list: ten times what a split
// makes (9999), so lists of other tools still read, and few enough that the
// Join page, which reads the list after every keystroke, never stalls.
inline constexpr int64_t kMaxListingEntries = 99999;

// The largest file that can list kMaxListingEntries entries whose names
// have at most 255 bytes (the file systems' name limit): per entry, its line
// in an SFV (name, blank, eight digits, CR LF) and the comment line some SFV
// tools write before the entries (";", the size, time, date and the name
// again), plus room for a header. A larger file is refused unread.
inline constexpr int64_t kMaxListedNameBytes = 255;
inline constexpr int64_t kMaxEntryLineBytes = kMaxListedNameBytes + 1 + 8 + 2;
inline constexpr int64_t kMaxEntryCommentBytes = 2 + 20 + 2 + 8 + 1 + 10 + 1 + kMaxListedNameBytes + 2;
inline constexpr int64_t kMaxListingBytes =
    kMaxListingEntries * (kMaxEntryLineBytes + kMaxEntryCommentBytes) + (64 << 10);
// A split's own manifest lists full paths: 9999 of them, of 4096 bytes each,
// must still read.
static_assert(kMaxListingBytes > 9999 * (4096 + 2));

// The whole file at path. Throws FileError when it cannot be read, and
// ListingError when it is larger than kMaxListingBytes or holds a NUL byte.
std::string ReadListingText(const std::string& path);

// Throws ListingError naming the file at path when count is more than
// kMaxListingEntries; called before the entries are taken apart.
void RefuseTooManyEntries(size_t count, const std::string& path);

// text cut at LF, each line without its LF and without one CR before it, so
// CR LF and LF files read alike. A last line without a line end counts too.
std::vector<std::string_view> ListingLines(std::string_view text);

// The file-name part of a listed path (after its last '/'): a set that was
// moved is matched by name only, and a listed folder is never used.
std::string ListedFileName(std::string_view listed);

}  // namespace partiva
