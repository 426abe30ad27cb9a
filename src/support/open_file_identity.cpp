/*
 * Compares the descriptor's fstat with a stat of each path in turn.
 */
#include "support/open_file_identity.h"

#include <sys/stat.h>

namespace partiva {

std::optional<std::string> PathOpenAs(int fd, const std::vector<std::string>& paths) {
  struct stat open_file {};
  if (::fstat(fd, &open_file) != 0) return std::nullopt;
  for (const std::string& path : paths) {
    struct stat named {};
    // stat follows symbolic links, so a link to the file matches too.
    if (::stat(path.c_str(), &named) == 0 && named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino) {
      return path;
    }
  }
  return std::nullopt;
}

}  // namespace partiva
