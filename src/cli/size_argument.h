// The piece size given to "partiva-cli split --size".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace partiva::cli {

// A whole number of bytes with an optional K, M or G suffix (binary
// multiples, any case), which "B" or "iB" may follow: "1500", "10K", "10KB",
// "10KiB", "100B". A preset label of the Split page, with or without its
// space, means that preset's byte count: "2 GB" and "2GB" are 2,147,483,640,
// where "2G" is 2^31. Nothing for any other text or a value past 63 bits; the
// caller bounds the value.
std::optional<int64_t> ParseSizeArgument(std::string_view text);

}  // namespace partiva::cli
