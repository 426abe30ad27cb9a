// Writing a small text file (a manifest, an SFV) in one go.
#pragma once

#include <string>
#include <string_view>

namespace partiva {

// Creates (or replaces) the file at path holding text. Throws FileError when
// it cannot be created, written or closed, and RunError when the disk or the
// file-size limit runs out of room.
void WriteTextFile(const std::string& path, std::string_view text);

}  // namespace partiva
