// A moment as the listings carry it: ISO 8601 in UTC, to the second
// ("2020-01-01T00:00:00Z"), so that a set reads the same in every time zone
// and on every system it travels to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace partiva {

// The text of a time given in seconds since the epoch; nothing for a time
// outside the years 0001 to 9999, which four digits cannot write.
std::optional<std::string> UtcTimeText(int64_t seconds);

// The seconds since the epoch that text gives, or nothing when it is not
// exactly of that form or names no real date and time.
std::optional<int64_t> ParseUtcTimeText(std::string_view text);

// The whole seconds of a time in nanoseconds, rounded down (also before 1970).
int64_t WholeSeconds(int64_t nanoseconds);

}  // namespace partiva
