/*
 * Reads a decimal number in two steps: a check for digits, then the conversion.
 */
#include "cli/number_argument.h"

#include <algorithm>
#include <charconv>

namespace partiva::cli {

std::optional<int64_t> ParseWholeNumber(std::string_view text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  int64_t number = 0;
  // The digit check has already refused a minus sign, which from_chars would accept; overflow
  // still fails here, as with 9223372036854775808.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

}  // namespace partiva::cli
