#include <cstdio>

#include "cli/commands.h"
#include "support/crc32.h"
#include "support/file_checksum.h"
#include "support/file_error.h"
#include "support/memory_block.h"

namespace partiva::cli {
namespace {

constexpr int64_t kCrcBufferSize = 1 << 20;

// The checksum of one file; unlike FileCrc it raises the reason it failed.
uint32_t ChecksumOrThrow(const std::string& path, uint8_t* buffer) {
  return FinishCrc(AddFileContentsToCrc(path, buffer, kCrcBufferSize, kCrcStart));
}

}  // namespace

int RunCrcCommand(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError("crc: no file given");
  MemoryBlock buffer = TryAllocate(kCrcBufferSize);
  if (!buffer) {
    std::fprintf(stderr, "partiva-cli: not enough memory\n");
    return kExitFailure;
  }
  int status = kExitSuccess;
  for (const std::string& path : args) {
    try {
      uint32_t crc = ChecksumOrThrow(path, buffer.get());
      std::printf("%s  %s\n", CrcToHex(crc).c_str(), path.c_str());
    } catch (const FileError& error) {
      std::fflush(stdout);
      std::fprintf(stderr, "partiva-cli: %s\n", error.what());
      status = kExitFailure;
    }
  }
  return status;
}

}  // namespace partiva::cli
