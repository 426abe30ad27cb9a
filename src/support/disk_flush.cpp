#include "support/disk_flush.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <set>

#include "support/file_error.h"
#include "support/file_faults.h"
#include "support/path_parts.h"
#include "support/raw_file.h"

namespace partiva {
namespace {

constexpr std::chrono::milliseconds kWaitingInterval{250};

// One flush of the folder's whole file system (syncfs) instead of one per
// file: each fsync costs a flush of the device's own cache, which for
// thousands of pieces turns seconds into minutes. It writes the files'
// data, their sizes and the folder's entries, and reports any write of the
// file system that failed and was not yet reported to anyone, as fsync
// would for its file.
void FlushFileSystemOf(const std::string& folder) {
  const std::string path = folder.empty() ? "." : folder;
  if (FaultHit f = CheckFileFault(FileOp::Sync, path); f.hit)
    ThrowFileError("error flushing the files in", path, f.error);
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowFileError("error flushing the files in", path, errno);
  int result = ::syncfs(fd);
  int error = errno;
  ::close(fd);
  if (result != 0) ThrowFileError("error flushing the files in", path, error);
}

}  // namespace

void FlushToDisk(const std::vector<std::string>& paths) {
  std::set<std::string> folders;
  for (const std::string& path : paths) folders.insert(FolderOfPath(path));
  for (const std::string& folder : folders) FlushFileSystemOf(folder);
}

void FlushToDisk(const std::vector<std::string>& paths, const std::function<void()>& waiting) {
  std::future<void> flushed = std::async(std::launch::async, [&paths] { FlushToDisk(paths); });
  while (flushed.wait_for(kWaitingInterval) != std::future_status::ready) waiting();
  flushed.get();  // raises what the flush raised
}

bool SyncFileData(int handle) {
  int result;
  while ((result = ::fdatasync(handle)) != 0 && errno == EINTR) {
  }
  return result == 0;
}

void DropFromCache(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    RawFile file = RawFile::OpenForReading(path);
    file.DropCachedPages();
    file.Close();
  }
}

void FlushAndDropFromCache(const std::vector<std::string>& paths) {
  FlushToDisk(paths);
  DropFromCache(paths);
}

}  // namespace partiva
