#include "support/number_format.h"

#include <charconv>
#include <cstdio>

namespace partiva {

std::string FormatFixed1(double value, int width, char decimal_separator) {
  // to_chars ignores the C locale, so the separator is always the caller's.
  char digits[64];
  auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 1).ptr;
  std::string result(digits, end);
  auto dot = result.rfind('.');
  if (dot != std::string::npos) result[dot] = decimal_separator;
  if (static_cast<int>(result.size()) < width) result.insert(0, width - result.size(), ' ');
  return result;
}

std::string FormatFourDigits(int64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%4.4lld", static_cast<long long>(value));
  return text;
}

std::string FormatGrouped(int64_t value) {
  // Built forwards, a comma before each group of three from the right:
  // inserting into the digits in place makes GCC 12 warn (-Wrestrict).
  const std::string digits = std::to_string(value);
  const size_t first_digit = value < 0 ? 1 : 0;
  std::string grouped = digits.substr(0, first_digit);
  for (size_t at = first_digit; at < digits.size(); ++at) {
    if (at > first_digit && (digits.size() - at) % 3 == 0) grouped += ',';
    grouped += digits[at];
  }
  return grouped;
}

}  // namespace partiva
