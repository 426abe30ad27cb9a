#include "par2/par2_packet_scan.h"

#include <algorithm>
#include <cstring>

#include "par2/par2_packet_proofs.h"
#include "support/file_error.h"

namespace partiva {
namespace {

// A packet up to half the window is proven from it; the window then moves
// only when the search passes its end or such a packet crosses it, so that
// it moves on by at least half its length each time.
constexpr int64_t kWindowPacket = kPar2HeaderLength + kPar2MaxSmallBody;
constexpr int64_t kWindowLength = 2 * kWindowPacket;
constexpr int64_t kChunkLength = int64_t{1} << 20;
constexpr auto kMagicLength = static_cast<int64_t>(kPar2Magic.size());

}  // namespace

void Par2MemoryBytes::ReadAt(uint8_t* buffer, int64_t count, int64_t offset) {
  std::memcpy(buffer, bytes_.data() + offset, static_cast<size_t>(count));
}

Par2FileBytes::Par2FileBytes(const std::string& path, std::string name)
    : file_(RawFile::OpenForReading(path)), size_(file_.Length()), name_(std::move(name)) {}

void Par2FileBytes::ReadAt(uint8_t* buffer, int64_t count, int64_t offset) {
  if (file_.ReadAt(buffer, count, offset) != count) ThrowFileError("cannot read", file_.Path(), "the file got shorter");
}

Par2PacketScanner::Par2PacketScanner(Par2Bytes& bytes, Par2PacketWanted wanted, std::function<bool()> cancelled)
    : bytes_(bytes),
      wanted_(std::move(wanted)),
      cancelled_(std::move(cancelled)),
      size_(bytes.Size()),
      overlap_budget_(size_) {}

std::optional<Par2PacketPlace> Par2PacketScanner::Next() {
  while (offset_ < size_) {
    const int64_t magic = NextMagic(offset_);
    stray_bytes_ += magic - offset_;
    if (magic >= size_) break;
    if (std::optional<Par2PacketPlace> place = PacketAt(magic)) {
      offset_ = magic + place->length;
      return place;
    }
    // A magic cannot overlap itself, so the next one starts after this one.
    stray_bytes_ += std::min(kMagicLength, size_ - magic);
    offset_ = magic + kMagicLength;
  }
  offset_ = size_;
  return std::nullopt;
}

std::span<const uint8_t> Par2PacketScanner::Body(const Par2PacketPlace& place, int64_t count) {
  if (count <= 0) return {};
  const int64_t at = place.offset + kPar2HeaderLength;
  if (count <= kWindowPacket) return {Window(at, count), static_cast<size_t>(count)};
  chunk_.resize(static_cast<size_t>(count));
  bytes_.ReadAt(chunk_.data(), count, at);
  return chunk_;
}

// The packet at offset once its header holds, the caller wants its kind
// and its MD5 matches.
std::optional<Par2PacketPlace> Par2PacketScanner::PacketAt(int64_t offset) {
  if (size_ - offset < kPar2HeaderLength) {
    Refuse(offset, 0, false);
    return std::nullopt;
  }
  const uint8_t* header = Window(offset, kPar2HeaderLength);
  const uint64_t length = ReadLittleEndian(header + 8, 8);
  if (length < static_cast<uint64_t>(kPar2HeaderLength) || length % 4 != 0 ||
      length > static_cast<uint64_t>(size_ - offset)) {
    Refuse(offset, 0, false);
    return std::nullopt;
  }
  Par2PacketPlace place;
  place.offset = offset;
  place.length = static_cast<int64_t>(length);
  std::memcpy(place.md5.data(), header + 16, 16);
  std::memcpy(place.set_id.data(), header + 32, 16);
  std::memcpy(place.type.data(), header + 48, 16);
  const std::optional<int64_t> longest = wanted_(place.set_id, place.type, place.md5);
  if (!longest) return std::nullopt;
  if (place.length > *longest || !MayProve(offset, place.length)) {
    Refuse(offset, 0, false);
    return std::nullopt;
  }
  if (!Md5Matches(place, header)) {
    Refuse(offset, place.length, true);
    return std::nullopt;
  }
  return place;
}

// Bytes of a refused packet are proven again for a packet that starts
// inside it only within the budget: damage to a length field then costs
// the packets behind it nothing, and a file of nested claims a bounded sum.
bool Par2PacketScanner::MayProve(int64_t offset, int64_t length) const {
  return offset >= refused_end_ || length <= overlap_budget_;
}

bool Par2PacketScanner::Md5Matches(const Par2PacketPlace& place, const uint8_t* header) {
  hashed_bytes_ += place.length - 32;
  if (proofs_) {
    if (const std::optional<bool> known = proofs_->Find(place.offset, place.length, place.md5)) return *known;
  }
  Md5 hash;
  if (place.length <= kWindowPacket) {
    const uint8_t* packet = Window(place.offset, place.length);
    hash.Update(packet + 32, static_cast<size_t>(place.length - 32));
    return hash.Finish() == place.md5;
  }
  hash.Update(header + 32, 32);
  chunk_.resize(static_cast<size_t>(kChunkLength));
  for (int64_t done = kPar2HeaderLength; done < place.length;) {
    CheckCancel();
    const int64_t count = std::min(kChunkLength, place.length - done);
    bytes_.ReadAt(chunk_.data(), count, place.offset + done);
    hash.Update(chunk_.data(), static_cast<size_t>(count));
    done += count;
  }
  return hash.Finish() == place.md5;
}

void Par2PacketScanner::Refuse(int64_t offset, int64_t length, bool hashed) {
  ++bad_packets_;
  if (!hashed) return;
  if (offset < refused_end_) overlap_budget_ -= length;
  refused_end_ = std::max(refused_end_, offset + length);
}

// The offset of the next magic at or after from, or the size when there is none.
int64_t Par2PacketScanner::NextMagic(int64_t from) {
  while (size_ - from >= kMagicLength) {
    const int64_t window_end = window_offset_ + window_length_;
    if (from < window_offset_ || from + kMagicLength > window_end) Window(from, kMagicLength);
    const uint8_t* begin = window_.data() + (from - window_offset_);
    const uint8_t* end = window_.data() + window_length_;
    const uint8_t* found = std::search(begin, end, kPar2Magic.begin(), kPar2Magic.end());
    if (found != end) return window_offset_ + (found - window_.data());
    if (window_offset_ + window_length_ >= size_) break;
    from = window_offset_ + window_length_ - kMagicLength + 1;  // a magic may straddle two windows
  }
  return size_;
}

// The count bytes at offset, from the window; it moves to offset when it
// does not hold them all.
const uint8_t* Par2PacketScanner::Window(int64_t offset, int64_t count) {
  if (offset < window_offset_ || offset + count > window_offset_ + window_length_) {
    CheckCancel();
    window_length_ = std::min(kWindowLength, size_ - offset);
    window_.resize(static_cast<size_t>(window_length_));
    window_offset_ = offset;
    bytes_.ReadAt(window_.data(), window_length_, offset);
  }
  return window_.data() + (offset - window_offset_);
}

void Par2PacketScanner::CheckCancel() const {
  if (cancelled_ && cancelled_()) throw Par2ReadCancelled{};
}

std::optional<int64_t> AnyPar2Packet(const Md5Digest&, const Par2PacketType& type, const Md5Digest&) {
  if (type == Par2RecoverySliceType()) return kPar2HeaderLength + 4 + kPar2MaxSliceSize;
  return kPar2HeaderLength + kPar2MaxSmallBody;
}

Par2PacketScan ScanPar2Packets(Par2Bytes& bytes) {
  Par2PacketScan scan;
  Par2PacketScanner scanner(bytes, AnyPar2Packet);
  while (std::optional<Par2PacketPlace> place = scanner.Next()) scan.packets.push_back(*place);
  scan.bad_packets = scanner.BadPackets();
  scan.stray_bytes = scanner.StrayBytes();
  return scan;
}

}  // namespace partiva
