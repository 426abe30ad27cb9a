/*
 * Turns text into a 32-bit integer by choosing a parser from its prefix: TextToInt strips blanks
 * and the hex prefix, then ParseHex or ParseDecimal must use up everything that is left.
 */
#include "support/text_to_int.h"

#include "support/hex_digit.h"

namespace partiva {
namespace {

std::optional<int32_t> ParseHex(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint32_t value = 0;
  int significant = 0;
  for (char c : digits) {
    int v = HexValue(c);
    if (v < 0) return std::nullopt;
    // Leading zeros are not counted, so 0x00000000FF has two significant digits and gives 255.
    if (significant > 0 || v != 0) ++significant;
    if (significant > 8) return std::nullopt;
    value = (value << 4) | static_cast<uint32_t>(v);
  }
  // The 32 bits are kept as they are: FFFFFFFF gives -1.
  return static_cast<int32_t>(value);
}

std::optional<int32_t> ParseDecimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulate as a negative number so that INT32_MIN itself fits.
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // The limit is 2147483648, one past INT32_MAX, because -2147483648 is valid; without a minus
    // sign the check after the loop refuses it. Leaving here also keeps a long row of digits from
    // overflowing the 64-bit value.
    if (value > int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  if (negative) return static_cast<int32_t>(-value);
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace

std::optional<int32_t> TextToInt(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  if (text.front() == '$' || text.front() == 'x' || text.front() == 'X') {
    return ParseHex(text.substr(1));
  }
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return ParseHex(text.substr(2));
  }
  return ParseDecimal(text);
}

int32_t StrToIntDef(std::string_view text, int32_t fallback) { return TextToInt(text).value_or(fallback); }

}  // namespace partiva
