// Writing a small text file (a manifest, an SFV) in one go.
#pragma once

#include <string>
#include <string_view>

namespace partiva {

// Creates (or replaces) the file at path holding text. The text is written
// under a temporary name and put in place whole, so a failure leaves any
// earlier file as it was. Throws FileError when it cannot be created, written,
// closed or put in place, and RunError when the disk or the file-size limit
// runs out of room.
void WriteTextFile(const std::string& path, std::string_view text);

}  // namespace partiva
