// What a PAR2 recovery set says about the files it protects: the slice
// size, and for each file its name, length, MD5s and the MD5 and CRC-32 of
// each slice (the last one zero-padded to the slice size). The files stand
// in the order of the main packet, which gives the input slices their
// constants.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "par2/md5.h"
#include "par2/par2_packet.h"

namespace partiva {

struct Par2SliceChecksum {
  Md5Digest md5{};
  uint32_t crc = 0;
  bool operator==(const Par2SliceChecksum&) const = default;
};

struct Par2File {
  std::string name;  // the bytes of the file description's name (UTF-8 here)
  int64_t length = 0;
  Md5Digest md5{};
  Md5Digest md5_16k{};  // of the first 16 KiB (the whole file when shorter)
  Md5Digest id{};
  std::vector<Par2SliceChecksum> slices;
  // Not in the PAR2 files: the CRC-32 of the whole file as the maker read
  // it, to hold against the proof of the run that wrote it.
  uint32_t crc = 0;
};

inline constexpr int64_t kPar2Md5PrefixLength = 16384;

struct Par2Set {
  int64_t slice_size = 0;
  std::vector<Par2File> files;  // in the main packet's order
  Md5Digest set_id{};

  // Slices of a file of length bytes.
  int64_t SlicesOf(int64_t length) const { return (length + slice_size - 1) / slice_size; }
  // The bytes of file's data in its slice: the slice size, but for a file's
  // last slice, which zeros pad to it.
  int64_t DataInSlice(size_t file, int64_t slice) const {
    return std::min(slice_size, files[file].length - slice * slice_size);
  }
  int64_t SliceCount() const;
  // The constant index of file's first slice: the slices of the files before it.
  int64_t FirstSliceOf(size_t file) const;
};

// A file's id: the MD5 of its MD5-16k, its length and its name.
Md5Digest Par2FileId(const Md5Digest& md5_16k, int64_t length, const std::string& name);

// Gives each file its id, puts the files in the main packet's order (ids
// ascending as 16-byte little-endian integers) and sets the set id, the MD5
// of the main packet's body.
void IdentifyPar2Set(Par2Set& set);

// The packets' bodies, as the set says.
std::vector<uint8_t> Par2MainBody(const Par2Set& set);
std::vector<uint8_t> Par2FileDescriptionBody(const Par2File& file);
std::vector<uint8_t> Par2SliceChecksumBody(const Par2File& file);
std::vector<uint8_t> Par2CreatorBody(const std::string& creator);
// The name in UTF-16LE, for a name that is not plain ASCII; nothing when it
// is ASCII or no valid UTF-8.
std::optional<std::vector<uint8_t>> Par2UnicodeNameBody(const Par2File& file);

// The packets that every PAR2 file of the set holds: the main packet, then
// for each file its description, its slice checksums and, where its name
// is not ASCII, its Unicode name.
std::vector<std::vector<uint8_t>> Par2CriticalPackets(const Par2Set& set);
std::vector<uint8_t> Par2CreatorPacket(const Par2Set& set, const std::string& creator);

}  // namespace partiva
