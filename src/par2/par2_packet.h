// The packets that PAR2 files are made of: a 64-byte header (the magic
// "PAR2\0PKT", the packet's whole length, the MD5 of everything after that
// MD5, the recovery set's id and the packet's type) and a body whose length
// is a multiple of 4. Integers are little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "par2/md5.h"

namespace partiva {

using Par2PacketType = std::array<uint8_t, 16>;

inline constexpr int64_t kPar2HeaderLength = 64;
inline constexpr std::array<uint8_t, 8> kPar2Magic = {'P', 'A', 'R', '2', 0, 'P', 'K', 'T'};

// The types of the packets this program writes and reads.
Par2PacketType Par2MainType();
Par2PacketType Par2FileDescriptionType();
Par2PacketType Par2SliceChecksumType();
Par2PacketType Par2RecoverySliceType();
Par2PacketType Par2CreatorType();
Par2PacketType Par2UnicodeNameType();

// Little-endian integers appended to bytes, and read from them.
void AppendLittleEndian(std::vector<uint8_t>& bytes, uint64_t value, int width);
uint64_t ReadLittleEndian(const uint8_t* bytes, int width);
void AppendBytes(std::vector<uint8_t>& bytes, std::span<const uint8_t> more);

// The header of a packet whose body is body_length bytes and whose packet
// MD5 is packet_md5.
std::array<uint8_t, kPar2HeaderLength> Par2PacketHeader(const Md5Digest& set_id, const Par2PacketType& type,
                                                        int64_t body_length, const Md5Digest& packet_md5);

// The packet MD5 begins with the set id and the type; the body follows.
Md5 StartPacketMd5(const Md5Digest& set_id, const Par2PacketType& type);

// A whole packet: header and body (whose length must be a multiple of 4).
std::vector<uint8_t> EncodePar2Packet(const Md5Digest& set_id, const Par2PacketType& type,
                                      std::span<const uint8_t> body);

}  // namespace partiva
