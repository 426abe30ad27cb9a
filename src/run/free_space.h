// Room on a file system before a run writes to it: a run that cannot fit
// says so at once rather than failing at its twelfth piece, or after its
// proven pieces when the last PAR2 volume does not fit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace partiva {

// The bytes an unprivileged writer may still put in folder's file system
// (statvfs f_bavail); nothing when the system cannot say.
std::optional<int64_t> FreeBytesIn(const std::string& folder);

// The folder as messages name it: without its last separators; "." for "".
std::string FolderAsShown(std::string folder);

// What a run needs beyond what the folder's file system has.
struct SpaceShortfall {
  std::string folder;  // as the user gave it, without its last separator
  int64_t needed = 0;
  int64_t free = 0;
  int64_t Missing() const { return needed - free; }
};

// The shortfall of needed bytes in folder; nothing when they fit or the
// system cannot say how much room there is.
std::optional<SpaceShortfall> SpaceShortfallIn(const std::string& folder, int64_t needed);

// "needs 330 MB in /media/stick, 120 MB free"
std::string SpaceShortfallText(const SpaceShortfall& shortfall, char decimal_separator = '.');

// The block of the common Linux file systems: a file takes whole ones.
inline constexpr int64_t kFileSystemBlock = 4096;

// The bytes a file of length takes on a file system of blocks of block_size:
// whole blocks.
int64_t RoundedToBlocks(int64_t length, int64_t block_size);

}  // namespace partiva
