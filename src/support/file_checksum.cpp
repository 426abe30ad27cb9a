#include "support/file_checksum.h"

#include <sys/stat.h>

#include <algorithm>

#include "support/crc32.h"
#include "support/file_error.h"
#include "support/memory_block.h"
#include "support/raw_file.h"

namespace partiva {
namespace {

// Reads go through the buffer in slices of at most this size: a slice that
// is still in the processor's cache when the checksum reads it makes the
// read-back cost one pass over memory instead of two.
constexpr int64_t kReadSlice = 256 * 1024;

// Feeds one file through the register; false when it could not be read.
bool AddFileToCrc(const std::string& path, int64_t size, int32_t limit, uint32_t& crc_register) {
  int64_t request = std::min<int64_t>(size, limit);
  MemoryBlock buffer;
  while (request > 0 && !(buffer = TryAllocate(request))) request /= 2;
  if (!buffer) return false;
  try {
    crc_register = AddFileContentsToCrc(path, buffer.get(), request, crc_register);
  } catch (const FileError&) {
    return false;
  }
  return true;
}

}  // namespace

uint32_t AddFileContentsToCrc(const std::string& path, uint8_t* buffer, int64_t buffer_size, uint32_t crc_register) {
  RawFile file = RawFile::OpenForReading(path);
  while (int64_t got = file.Read(buffer, std::min(buffer_size, kReadSlice))) {
    crc_register = UpdateCrcBlock(buffer, static_cast<size_t>(got), crc_register);
  }
  file.Close();
  return crc_register;
}

int64_t GetFileSize64(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return info.st_size;
}

ChecksumResult FilesCrcChecked(const std::vector<std::string>& paths, int32_t limit) {
  uint32_t crc_register = kCrcStart;
  for (const std::string& path : paths) {
    int64_t size = GetFileSize64(path);  // 0 for missing paths and folders too
    if (size <= 0) continue;
    if (!AddFileToCrc(path, size, limit, crc_register)) return {0, false};
  }
  return {FinishCrc(crc_register), true};
}

ChecksumResult FileCrcChecked(const std::string& path, int32_t limit) { return FilesCrcChecked({path}, limit); }

uint32_t FilesCrc(const std::vector<std::string>& paths, int32_t limit) { return FilesCrcChecked(paths, limit).crc; }

uint32_t FileCrc(const std::string& path, int32_t limit) { return FileCrcChecked(path, limit).crc; }

}  // namespace partiva
