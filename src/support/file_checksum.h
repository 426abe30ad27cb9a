// File sizes and the CRC-32 of whole files read back from disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace partiva {

// Size in bytes of the file at path; 0 when nothing is there (a folder, pipe
// or device also gives 0). The file is not opened.
int64_t GetFileSize64(const std::string& path);

// Feeds the whole file at path through crc_register, reading through buffer
// (buffer_size bytes); raises FileError when the file cannot be read.
uint32_t AddFileContentsToCrc(const std::string& path, uint8_t* buffer, int64_t buffer_size, uint32_t crc_register);

// A checksum and whether it could be computed at all.
struct ChecksumResult {
  uint32_t crc = 0;
  bool ok = true;
};

// CRC-32 of the listed files' contents read one after the other as one
// stream. Missing paths, folders and empty files add nothing. Each file gets
// a fresh buffer of min(its size, limit) bytes, halved while it cannot be
// had. Any failure (a read error, no buffer, a limit of 0 or less with data
// to read) gives { 0, false }, so a caller never mistakes a failure for the
// checksum of real data.
ChecksumResult FilesCrcChecked(const std::vector<std::string>& paths, int32_t limit);
ChecksumResult FileCrcChecked(const std::string& path, int32_t limit);

// The same, with a failure reported as the value 0.
uint32_t FilesCrc(const std::vector<std::string>& paths, int32_t limit);
uint32_t FileCrc(const std::string& path, int32_t limit);

}  // namespace partiva
