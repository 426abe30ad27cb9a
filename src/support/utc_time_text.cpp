/*
 * Converts between seconds since the epoch and a fixed 20-character UTC text. Parsing checks the
 * shape first, then reads the numbers at fixed offsets, and last checks that they name a real date
 * and time.
 */
#include "support/utc_time_text.h"

#include <charconv>
#include <chrono>
#include <cstdio>

namespace partiva {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::sys_seconds;

// A 0 here stands for any digit; every other character must match exactly.
constexpr std::string_view kShape = "0000-00-00T00:00:00Z";

// The decimal number in text[at, at + length), all digits, or -1.
int Digits(std::string_view text, size_t at, size_t length) {
  int value = -1;
  const char* begin = text.data() + at;
  auto [end, error] = std::from_chars(begin, begin + length, value);
  return error == std::errc() && end == begin + length ? value : -1;
}

// Must run before Digits: it proves the length, so the fixed offsets stay inside the text, and
// rules out a minus sign, which from_chars would accept.
bool HasShape(std::string_view text) {
  if (text.size() != kShape.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == '0' ? !digit : text[i] != kShape[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> UtcTimeText(int64_t seconds) {
  const sys_seconds time{std::chrono::seconds(seconds)};
  // floor rounds towards the earlier day, so the clock part is not negative before 1970: -1 second
  // is day -1 plus 23:59:59, written 1969-12-31T23:59:59Z.
  const sys_days day = std::chrono::floor<days>(time);
  const std::chrono::year_month_day date{day};
  const int year = static_cast<int>(date.year());
  if (year < 1 || year > 9999) return std::nullopt;
  const std::chrono::hh_mm_ss clock{time - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", year, static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
  return std::string(text);
}

std::optional<int64_t> ParseUtcTimeText(std::string_view text) {
  if (!HasShape(text)) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(Digits(text, 0, 4)),
                                         std::chrono::month(static_cast<unsigned>(Digits(text, 5, 2))),
                                         std::chrono::day(static_cast<unsigned>(Digits(text, 8, 2)))};
  const int hours = Digits(text, 11, 2);
  const int minutes = Digits(text, 14, 2);
  const int seconds = Digits(text, 17, 2);
  // The shape allows 2021-02-30, which date.ok() refuses, and year 0000, which chrono accepts but
  // UtcTimeText never writes. A leap second written as :60 is refused too.
  if (!date.ok() || static_cast<int>(date.year()) < 1 || hours > 23 || minutes > 59 || seconds > 59) {
    return std::nullopt;
  }
  const sys_seconds time =
      sys_days(date) + std::chrono::hours(hours) + std::chrono::minutes(minutes) + std::chrono::seconds(seconds);
  return time.time_since_epoch().count();
}

int64_t WholeSeconds(int64_t nanoseconds) {
  constexpr int64_t kPerSecond = 1'000'000'000;
  // Division truncates towards zero, so a negative remainder takes one more off: -1 ns gives 0 - 1
  // = -1, while exactly -1000000000 ns gives -1 - 0 = -1.
  return nanoseconds / kPerSecond - (nanoseconds % kPerSecond < 0);
}

}  // namespace partiva
