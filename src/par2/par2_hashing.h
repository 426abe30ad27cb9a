// The checksums a PAR2 set keeps of each file, taken from its bytes in
// order: the MD5 of the whole file and of its first 16 KiB, and the MD5 and
// CRC-32 of each slice, the last one padded with zeros to the slice size.
// Each Update may leave its MD5 work as jobs for HashTogether, so that the
// streams of many files and slices are hashed side by side; the caller runs
// them before the next Update or Finish of the same object.
#pragma once

#include <cstdint>
#include <vector>

#include "par2/md5.h"
#include "par2/md5_lanes.h"
#include "par2/par2_set.h"

namespace partiva {

class Par2FileDigests {
 public:
  void Update(const uint8_t* bytes, size_t length);
  void Update(const uint8_t* bytes, size_t length, std::vector<Md5Job>& jobs);
  // Fills file's md5, md5_16k and crc, and its length: the bytes given.
  void Finish(Par2File& file);

 private:
  Md5 whole_;
  Md5 prefix_;
  uint32_t crc_register_ = 0xFFFFFFFFu;
  int64_t length_ = 0;
};

class Par2SliceDigests {
 public:
  explicit Par2SliceDigests(int64_t slice_size) : slice_size_(slice_size) {}
  void Update(const uint8_t* bytes, size_t length);
  // Bytes of one slice only: no further than the end of the current one.
  void Update(const uint8_t* bytes, size_t length, std::vector<Md5Job>& jobs);
  // The checksums of every slice, the last one padded.
  std::vector<Par2SliceChecksum> Finish();

 private:
  void EndSliceIfWhole();

  int64_t slice_size_;
  Md5 md5_;
  uint32_t crc_register_ = 0xFFFFFFFFu;
  int64_t in_slice_ = 0;
  std::vector<Par2SliceChecksum> slices_;
};

// The checksums of one slice given whole, padding included.
Par2SliceChecksum Par2SliceChecksumOf(const uint8_t* bytes, size_t length);

}  // namespace partiva
