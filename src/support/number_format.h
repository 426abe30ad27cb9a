// The fixed number formats shown on the pages and in piece names.
#pragma once

#include <cstdint>
#include <string>

namespace partiva {

// value with one digit after decimal_separator, padded with spaces on the
// left to at least width characters ("%3.1f" is width 3, "%5.1f" width 5).
std::string FormatFixed1(double value, int width, char decimal_separator = '.');

// value in decimal with at least four digits, zeros on the left ("%4.4d").
std::string FormatFourDigits(int64_t value);

// value in decimal with a comma between groups of three digits
// ("1,048,576"): byte counts in messages that a person compares at a glance.
std::string FormatGrouped(int64_t value);

}  // namespace partiva
