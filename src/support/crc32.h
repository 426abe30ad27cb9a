// CRC-32 (reflected polynomial 0xEDB88320, start 0xFFFFFFFF, final complement),
// the checksum of ZIP, PNG and Ethernet.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace partiva {

inline constexpr uint32_t kCrcStart = 0xFFFFFFFFu;

// Entry n is n put through eight reflected shift steps with 0xEDB88320.
extern const std::array<uint32_t, 256> CrcTable;

// The register after one byte.
uint32_t UpdateCrc(uint8_t byte, uint32_t crc_register);

// The register after a whole buffer: equal to feeding its bytes one by one
// through UpdateCrc, but computed by ISA-L at memory speed.
uint32_t UpdateCrcBlock(const void* data, size_t length, uint32_t crc_register);

// The CRC value of a finished register: its bitwise complement.
uint32_t FinishCrc(uint32_t crc_register);

// The CRC-32 of one buffer on its own.
uint32_t CrcOfBlock(const void* data, size_t length);

// Exactly eight upper-case hexadecimal digits, most significant first.
std::string CrcToHex(uint32_t crc);

}  // namespace partiva
