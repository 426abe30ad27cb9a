/*
 * Builds PAR2 packets in memory, with integers stored lowest byte first whatever the processor. A
 * packet's MD5 covers the set ID, the type and the body, but not the magic, the length or itself.
 * The hash must therefore be finished before the header can be made.
 */
#include "par2/par2_packet.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace partiva {
namespace {

// Shorter names keep zeros behind them; a name must fit the array, as the copy does not check.
Par2PacketType TypeOf(std::string_view name) {
  Par2PacketType type{};
  std::copy(name.begin(), name.end(), type.begin());
  return type;
}

}  // namespace

using namespace std::string_view_literals;

// The sv suffix keeps the length, so the zero inside the name does not end it.
Par2PacketType Par2MainType() { return TypeOf("PAR 2.0\0Main"sv); }
Par2PacketType Par2FileDescriptionType() { return TypeOf("PAR 2.0\0FileDesc"sv); }
Par2PacketType Par2SliceChecksumType() { return TypeOf("PAR 2.0\0IFSC"sv); }
Par2PacketType Par2RecoverySliceType() { return TypeOf("PAR 2.0\0RecvSlic"sv); }
Par2PacketType Par2CreatorType() { return TypeOf("PAR 2.0\0Creator"sv); }
Par2PacketType Par2UnicodeNameType() { return TypeOf("PAR 2.0\0UniFileN"sv); }

// Value 0x1234 at width 4 becomes 34 12 00 00; bytes above the width are dropped.
void AppendLittleEndian(std::vector<uint8_t>& bytes, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint64_t ReadLittleEndian(const uint8_t* bytes, int width) {
  uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

void AppendBytes(std::vector<uint8_t>& bytes, std::span<const uint8_t> more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
}

std::array<uint8_t, kPar2HeaderLength> Par2PacketHeader(const Md5Digest& set_id, const Par2PacketType& type,
                                                        int64_t body_length, const Md5Digest& packet_md5) {
  std::vector<uint8_t> bytes;
  AppendBytes(bytes, kPar2Magic);
  // The length counts the header as well: with 64 header bytes, a 100-byte body gives 164.
  AppendLittleEndian(bytes, static_cast<uint64_t>(kPar2HeaderLength + body_length), 8);
  AppendBytes(bytes, packet_md5);
  AppendBytes(bytes, set_id);
  AppendBytes(bytes, type);
  std::array<uint8_t, kPar2HeaderLength> header;
  std::copy(bytes.begin(), bytes.end(), header.begin());
  return header;
}

// Same order as in the packet, so the result equals a hash of everything after the MD5 field.
Md5 StartPacketMd5(const Md5Digest& set_id, const Par2PacketType& type) {
  Md5 hash;
  hash.Update(set_id.data(), set_id.size());
  hash.Update(type.data(), type.size());
  return hash;
}

std::vector<uint8_t> EncodePar2Packet(const Md5Digest& set_id, const Par2PacketType& type,
                                      std::span<const uint8_t> body) {
  if (body.size() % 4 != 0) throw std::logic_error("a PAR2 packet body must be a multiple of 4 bytes");
  Md5 hash = StartPacketMd5(set_id, type);
  hash.Update(body.data(), body.size());
  const auto header = Par2PacketHeader(set_id, type, static_cast<int64_t>(body.size()), hash.Finish());
  std::vector<uint8_t> packet(header.begin(), header.end());
  AppendBytes(packet, body);
  return packet;
}

}  // namespace partiva
