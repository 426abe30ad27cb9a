// Giving a file a modification time: a joined file takes the time its
// original had, as the split recorded it.
#pragma once

#include <cstdint>
#include <string>

namespace partiva {

// Sets the modification time of the file at path to seconds since the
// epoch (its access time stays). Throws FileError naming shown_as.
void SetModifiedTime(const std::string& path, const std::string& shown_as, int64_t seconds);

}  // namespace partiva
