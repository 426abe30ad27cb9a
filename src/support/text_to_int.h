// The one lenient rule that turns typed numbers and piece-number extensions
// into a signed 32-bit integer.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace partiva {

// Converts text by the program's lenient rule, or gives nothing when the text
// does not convert. Accepted: leading blanks, then either an optional '+' or
// '-' and decimal digits whose value fits in 32 bits, or one of the prefixes
// '$', 'x', 'X', '0x', '0X' (no sign) and at most eight significant hex digits
// read as a two's-complement value. Nothing may follow the digits.
std::optional<int32_t> TextToInt(std::string_view text);

// TextToInt, with the caller's value for text that does not convert.
int32_t StrToIntDef(std::string_view text, int32_t fallback);

}  // namespace partiva
