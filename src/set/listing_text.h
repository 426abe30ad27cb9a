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

// 9999 pieces with paths of PATH_MAX bytes fit well below this.
inline constexpr int64_t kMaxListingBytes = 48 << 20;

// The whole file at path. Throws FileError when it cannot be read, and
// ListingError when it is larger than kMaxListingBytes or holds a NUL byte.
std::string ReadListingText(const std::string& path);

// text cut at LF, each line without its LF and without one CR before it, so
// CR LF and LF files read alike. A last line without a line end counts too.
std::vector<std::string_view> ListingLines(std::string_view text);

// The file-name part of a listed path (after its last '/'): a set that was
// moved is matched by name only, and a listed folder is never used.
std::string ListedFileName(std::string_view listed);

}  // namespace partiva
