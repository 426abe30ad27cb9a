/*
 * Sets a file's modification time through a descriptor opened for reading, as futimens needs no
 * write access to set times on one's own file.
 */
#include "support/file_time.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "support/file_error.h"
#include "support/raw_file.h"

namespace partiva {

void SetModifiedTime(const std::string& path, const std::string& shown_as, int64_t seconds) {
  RawFile file = RawFile::OpenForReading(path, shown_as);
  // The order is fixed: access time first, then modification time.
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<std::time_t>(seconds), 0}};
  if (::futimens(file.Handle(), times) != 0) ThrowFileError("cannot set the modification time of", shown_as, errno);
  file.Close();
}

}  // namespace partiva
