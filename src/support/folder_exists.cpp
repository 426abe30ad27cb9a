/*
 * Tests for a directory with stat, which follows symbolic links, so a link to a directory counts.
 */
#include "support/folder_exists.h"

#include <sys/stat.h>

namespace partiva {

bool FolderExists(const std::string& text) {
  if (text.empty()) return false;
  std::string path = text;
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace partiva
