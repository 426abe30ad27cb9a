#include "support/folder_writable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace partiva {
namespace {

std::string Refusal(const std::string& folder, int error) {
  return "output folder '" + folder + "' takes no new files: " + std::strerror(error);
}

// Makes a file in folder and removes it; gives 0 or the errno of the failure.
// An unnamed file (O_TMPFILE) leaves no trace even if the program dies here;
// where the file system has none, a uniquely named file stands in for it.
int ProbeNewFile(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return 0;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  std::string probe = folder + "/.partiva-probe-XXXXXX";
  fd = ::mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  ::unlink(probe.c_str());
  return 0;
}

}  // namespace

std::optional<std::string> FolderTakesNewFiles(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    if (errno == ENOENT) return "output folder '" + folder + "' does not exist";
    return "output folder '" + folder + "': " + std::strerror(errno);
  }
  if (!S_ISDIR(info.st_mode)) return "output folder '" + folder + "' is not a folder";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return Refusal(folder, errno);
  if (int error = ProbeNewFile(folder)) return Refusal(folder, error);
  return std::nullopt;
}

}  // namespace partiva
