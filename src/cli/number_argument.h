// The one way partiva-cli reads a number from its arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace partiva::cli {

// A whole number written with decimal digits only: no sign, blank, hex prefix
// or other text. Nothing for any other text or a value past 63 bits.
std::optional<int64_t> ParseWholeNumber(std::string_view text);

}  // namespace partiva::cli
