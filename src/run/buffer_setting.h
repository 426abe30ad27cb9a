// The "Max Buffer Size (MB)" setting of both pages and of the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace partiva {

inline constexpr int32_t kBytesPerMb = 1048576;
inline constexpr int32_t kDefaultMaxBufferSize = 100 * kBytesPerMb;
inline constexpr int32_t kMaxBufferMb = 2047;  // the largest that fits 32 bits in bytes

// The buffer size in bytes for the typed MB text. Text that is no number
// keeps current_bytes; a number outside 1 to 2047 gives nothing, since such a
// buffer is empty or does not fit 32 bits.
std::optional<int32_t> MaxBufferSizeFromText(std::string_view mb_text, int32_t current_bytes);

// The error line's message for a refused buffer entry.
std::string BufferSizeError(std::string_view mb_text);

}  // namespace partiva
