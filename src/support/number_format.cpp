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
  std::string digits = std::to_string(value);
  const int first_digit = value < 0 ? 1 : 0;
  for (int at = static_cast<int>(digits.size()) - 3; at > first_digit; at -= 3) {
    digits.insert(static_cast<size_t>(at), ",");
  }
  return digits;
}

}  // namespace partiva
