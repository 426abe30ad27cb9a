/*
 * Prints one CRC-32 line for each given path, reading them one after another through a single 1
 * MiB buffer allocated up front. A path that raises FileError gets a message on stderr and the
 * loop goes on, so one bad file turns the exit status to 1 but does not cost the checksums of the
 * others. The path list is held by a shared_ptr because parsing fills it, and the returned lambda
 * reads it, after AddCrcCommand has returned.
 */
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/standard_streams.h"
#include "support/crc32.h"
#include "support/file_checksum.h"
#include "support/file_error.h"
#include "support/memory_block.h"
#include "support/shown_text.h"

namespace partiva::cli {
namespace {

constexpr int64_t kCrcBufferSize = 1 << 20;

// The checksum of one file; unlike FileCrc it raises the reason it failed.
uint32_t ChecksumOrThrow(const std::string& path, uint8_t* buffer) {
  return FinishCrc(AddFileContentsToCrc(path, buffer, kCrcBufferSize, kCrcStart));
}

int PrintChecksums(const std::vector<std::string>& paths) {
  MemoryBlock buffer = TryAllocate(kCrcBufferSize);
  if (!buffer) {
    std::fprintf(stderr, "partiva-cli: not enough memory\n");
    return kExitFailure;
  }
  int status = kExitSuccess;
  for (const std::string& path : paths) {
    try {
      uint32_t crc = ChecksumOrThrow(path, buffer.get());
      std::printf("%s  %s\n", CrcToHex(crc).c_str(), EscapeControlCharacters(path).c_str());
    } catch (const FileError& error) {
      // Sends out the checksum lines printed so far, so that the error on stderr appears after
      // them where both streams share a terminal.
      FlushStandardOutput();
      std::fprintf(stderr, "partiva-cli: %s\n", EscapeControlCharacters(error.what()).c_str());
      status = kExitFailure;
    }
  }
  return status;
}

}  // namespace

Command AddCrcCommand(CLI::App& cli) {
  auto paths = std::make_shared<std::vector<std::string>>();
  CLI::App* command = cli.add_subcommand("crc", "print the CRC-32 of each FILE as eight hexadecimal digits");
  command->add_option("FILE", *paths, "a file to read")->required()->type_name("");
  return {command, [paths] { return PrintChecksums(*paths); }};
}

}  // namespace partiva::cli
