// Finding the packets of a PAR2 file, whoever made it, at a cost bounded by
// its size: the file is read forward through one window, a packet is proven
// (its length fits, its MD5 matches) only when the caller wants its kind,
// and a refused packet costs only itself: the search goes on just after its
// magic. Packets that start inside a refused one are proven only while the
// bytes they take stay within a budget of the file's own size, so that a
// file of overlapping claims costs a few passes, not one per claim.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "par2/md5.h"
#include "par2/par2_packet.h"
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

// Raised by a scan whose cancel check said so.
struct Par2ReadCancelled {};

// The largest body this reader takes for any packet but a recovery slice:
// enough for the checksums of 32,768 slices, and names of any real length.
inline constexpr int64_t kPar2MaxSmallBody = 1 << 20;
// The largest slice it takes.
inline constexpr int64_t kPar2MaxSliceSize = int64_t{1} << 32;

// The longest packet (header included) of this set and type that a scan is
// to prove, or nothing for a packet it passes over unproven. packet_md5 is
// what its header claims: a reader that holds a packet of that MD5 already
// learns nothing from another.
using Par2PacketWanted = std::function<std::optional<int64_t>(const Md5Digest& set_id, const Par2PacketType& type,
                                                              const Md5Digest& packet_md5)>;

class Par2PacketProofs;

class Par2PacketScanner {
 public:
  Par2PacketScanner(Par2Bytes& bytes, Par2PacketWanted wanted, std::function<bool()> cancelled = {});

  // The next proven packet in file order, or nothing at the end. Raises
  // Par2ReadCancelled, or FileError when the bytes cannot be read.
  std::optional<Par2PacketPlace> Next();
  // The first count bytes of the body of the packet Next just gave (count at
  // most its body), valid until the next call.
  std::span<const uint8_t> Body(const Par2PacketPlace& place, int64_t count);

  int64_t BadPackets() const { return bad_packets_; }    // a magic whose length or MD5 was wrong
  int64_t StrayBytes() const { return stray_bytes_; }    // bytes that belong to no proven packet
  int64_t HashedBytes() const { return hashed_bytes_; }  // what the MD5 checks took, proven or refused

  // Answers taken ahead of the scan (see par2_packet_proofs.h) for the MD5
  // checks they cover; proofs must outlive the scanner.
  void UseProofs(const Par2PacketProofs* proofs) { proofs_ = proofs; }

 private:
  std::optional<Par2PacketPlace> PacketAt(int64_t offset);
  bool MayProve(int64_t offset, int64_t length) const;
  bool Md5Matches(const Par2PacketPlace& place, const uint8_t* header);
  void Refuse(int64_t offset, int64_t length, bool hashed);
  int64_t NextMagic(int64_t from);
  const uint8_t* Window(int64_t offset, int64_t count);
  void CheckCancel() const;

  Par2Bytes& bytes_;
  Par2PacketWanted wanted_;
  std::function<bool()> cancelled_;
  int64_t size_;
  int64_t offset_ = 0;  // where the search goes on
  std::vector<uint8_t> window_;
  int64_t window_offset_ = 0;
  int64_t window_length_ = 0;
  std::vector<uint8_t> chunk_;  // for packets longer than the window takes
  int64_t refused_end_ = 0;     // the furthest end of a packet refused after its MD5 was taken
  int64_t overlap_budget_;      // bytes still to prove of packets that start inside a refused one
  int64_t bad_packets_ = 0;
  int64_t stray_bytes_ = 0;
  int64_t hashed_bytes_ = 0;
  const Par2PacketProofs* proofs_ = nullptr;
};

// Any packet of any set: the longest a reader takes of its kind.
std::optional<int64_t> AnyPar2Packet(const Md5Digest& set_id, const Par2PacketType& type, const Md5Digest&);

struct Par2PacketScan {
  std::vector<Par2PacketPlace> packets;
  int64_t bad_packets = 0;  // a magic whose length or MD5 was wrong
  int64_t stray_bytes = 0;  // bytes that belong to no good packet
};

// Every good packet of bytes, in file order.
Par2PacketScan ScanPar2Packets(Par2Bytes& bytes);

}  // namespace partiva
