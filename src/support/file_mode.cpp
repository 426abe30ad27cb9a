/*
 * Narrows an open file's permission bits to a given mode, and reads the bits of a path.
 */
#include "support/file_mode.h"

#include <sys/stat.h>

namespace partiva {

void SetPermissionBits(RawFile& file, mode_t mode) {
  struct stat info {};
  if (!file.IsOpen() || ::fstat(file.Handle(), &info) != 0) return;
  // Bits are only taken away: 0644 with mode 0755 stays 0644, with 0600 it becomes 0600.
  const mode_t wanted = info.st_mode & mode & 0777;
  if (wanted != (info.st_mode & 0777)) ::fchmod(file.Handle(), wanted);
}

bool PermissionBitsOf(const std::string& path, mode_t& mode) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  mode = info.st_mode & 0777;
  return true;
}

}  // namespace partiva
