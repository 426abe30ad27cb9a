/*
 * Checks that seconds since the epoch and their UTC text convert both ways, that other spellings
 * are refused, and that finer times are cut to whole seconds.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/utc_time_text.h"

namespace partiva {
namespace {

TEST(UtcTimeTextTest, WritesAndReadsTheSameMoment) {
  const struct {
    int64_t seconds;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {1577836800, "2020-01-01T00:00:00Z"},
      {1709210096, "2024-02-29T12:34:56Z"},  // a leap day
      {-1, "1969-12-31T23:59:59Z"},          // before the epoch
      {253402300799, "9999-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UtcTimeText(c.seconds), c.text);
    EXPECT_EQ(ParseUtcTimeText(c.text), c.seconds) << c.text;
  }
  // The year has four digits, so the second after the table's last row has no text.
  EXPECT_EQ(UtcTimeText(253402300800), std::nullopt);  // year 10000
}

// One spelling only is read, and its fields must name a real date: 2021 has no February 29.
TEST(UtcTimeTextTest, RefusesWhatIsNoTime) {
  for (const char* text :
       {"", "2020-01-01", "2020-01-01T00:00:00", "2020-01-01 00:00:00Z", "2020-01-01T00:00:00z",
        "2020-01-01T00:00:00+01:00", "2020-01-01T00:00:00.5Z", " 2020-01-01T00:00:00Z", "2020-13-01T00:00:00Z",
        "2021-02-29T00:00:00Z", "2020-01-01T24:00:00Z", "2020-01-01T00:60:00Z", "2020-01-01T00:00:60Z",
        "0000-01-01T00:00:00Z", "+020-01-01T00:00:00Z"}) {
    EXPECT_EQ(ParseUtcTimeText(text), std::nullopt) << text;
  }
}

// Nanoseconds round toward the past, not toward zero as integer division would: -1 falls in second
// -1.
TEST(UtcTimeTextTest, WholeSecondsRoundDown) {
  EXPECT_EQ(WholeSeconds(1'600'000'000'999'999'999), 1'600'000'000);
  EXPECT_EQ(WholeSeconds(-1), -1);
  EXPECT_EQ(WholeSeconds(-1'000'000'000), -1);
}

}  // namespace
}  // namespace partiva
