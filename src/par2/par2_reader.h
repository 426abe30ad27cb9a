// Reading PAR2 files, whoever made them: every packet is found by its magic,
// and used only once its length fits the file and its MD5 matches; only
// then are its fields read, and each is checked against the limits of the
// format (and of this reader) before it is believed. Packets of another
// recovery set are set aside. A damaged packet costs only itself: the scan
// resumes at the next magic.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "par2/par2_packet.h"
#include "par2/par2_set.h"
#include "support/raw_file.h"

namespace partiva {

// Where a PAR2 file's bytes come from: a file, or memory (tests, fuzzing).
class Par2Bytes {
 public:
  virtual ~Par2Bytes() = default;
  virtual int64_t Size() = 0;
  // Reads count bytes at offset, which lie within Size(); raises FileError
  // when they cannot be read whole.
  virtual void ReadAt(uint8_t* buffer, int64_t count, int64_t offset) = 0;
  virtual const std::string& Name() const = 0;
};

class Par2MemoryBytes : public Par2Bytes {
 public:
  Par2MemoryBytes(std::span<const uint8_t> bytes, std::string name) : bytes_(bytes), name_(std::move(name)) {}
  int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
  void ReadAt(uint8_t* buffer, int64_t count, int64_t offset) override;
  const std::string& Name() const override { return name_; }

 private:
  std::span<const uint8_t> bytes_;
  std::string name_;
};

class Par2FileBytes : public Par2Bytes {
 public:
  // name: the file's name for messages.
  Par2FileBytes(const std::string& path, std::string name);
  int64_t Size() override { return size_; }
  void ReadAt(uint8_t* buffer, int64_t count, int64_t offset) override;
  const std::string& Name() const override { return name_; }

 private:
  RawFile file_;
  int64_t size_ = 0;
  std::string name_;
};

// A packet whose length and MD5 were found right.
struct Par2PacketPlace {
  int64_t offset = 0;
  int64_t length = 0;  // header included
  Md5Digest md5{};
  Md5Digest set_id{};
  Par2PacketType type{};
};

struct Par2PacketScan {
  std::vector<Par2PacketPlace> packets;
  int64_t bad_packets = 0;    // a magic whose length or MD5 was wrong
  int64_t stray_bytes = 0;    // bytes that belong to no good packet
};

// Every good packet of bytes, in file order.
Par2PacketScan ScanPar2Packets(Par2Bytes& bytes);

struct Par2RecoverySlice {
  uint32_t exponent = 0;
  size_t source = 0;        // which of the sources read holds it
  int64_t data_offset = 0;  // of its slice_size bytes of recovery data
};

struct Par2Reading {
  std::optional<Par2Set> set;  // when a main packet and every file's description and checksums were found
  std::vector<Par2RecoverySlice> recovery;  // one per exponent, in exponent order
  std::string creator;
  // What was wrong, one line each, naming the PAR2 file ("a.par2: 3 damaged packets").
  std::vector<std::string> problems;
};

// The largest body this reader takes for any packet but a recovery slice:
// enough for the checksums of 32,768 slices, and names of any real length.
inline constexpr int64_t kPar2MaxSmallBody = 1 << 20;
// The largest slice it takes.
inline constexpr int64_t kPar2MaxSliceSize = int64_t{1} << 32;

// Reads the set from the packets of sources (the index file first: its main
// packet decides the set when the files disagree). Raises FileError when a
// source cannot be read.
Par2Reading ReadPar2(const std::vector<Par2Bytes*>& sources);

// The same for files on the disk.
Par2Reading ReadPar2Files(const std::vector<std::string>& paths);

}  // namespace partiva
