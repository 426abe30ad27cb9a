/*
 * Holds the helpers for number texts, paths and number formats to tables of exact results. Each
 * test stands alone and shares no state, and each loop adds the failing input to its message,
 * since a table row has no name of its own. The odd rows fix the rules at the edges: empty text,
 * range limits, missing parts.
 */
#include <gtest/gtest.h>

#include "support/number_format.h"
#include "support/path_parts.h"
#include "support/text_to_int.h"

namespace partiva {
namespace {

struct IntCase {
  const char* text;
  std::optional<int32_t> value;
};

// Decimal text is held to the int32_t range, so 2147483648 gives no value, while hexadecimal text
// may fill all 32 bits and is taken as two's complement: $FFFFFFFF is -1. Blanks may lead but not
// trail, and no sign may stand before a hexadecimal prefix.
TEST(TextToIntTest, ConvertsByTheLenientRule) {
  const IntCase cases[] = {
      {"0", 0},
      {"123", 123},
      {"  42", 42},
      {"\t7", 7},
      {"+7", 7},
      {"-2", -2},
      {"-1", -1},
      {"0001", 1},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999", std::nullopt},
      {"$1F", 0x1F},
      {"$1f", 0x1F},
      {"x10", 16},
      {"X10", 16},
      {"0x10", 16},
      {"0XfF", 255},
      {"$FFFFFFFF", -1},
      {"$80000000", INT32_MIN},
      {"$000000001", 1},  // leading zeros are not significant
      {"$100000000", std::nullopt},
      {"-$1F", std::nullopt},
      {"+0x1", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"12 ", std::nullopt},
      {"12a", std::nullopt},
      {"1.5", std::nullopt},
      {"info", std::nullopt},
      {"avi", std::nullopt},
      {"$1G", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextToInt(c.text), c.value) << "text \"" << c.text << "\"";
  }
  // This -1 is the fallback, which a caller cannot tell from a converted "-1".
  EXPECT_EQ(StrToIntDef("abc", -1), -1);
  EXPECT_EQ(StrToIntDef("50", -1), 50);
}

struct PathCase {
  const char* path;
  const char* folder;
  const char* name;
  const char* ext;
};

// The folder keeps its slash and the extension loses its dot, so folder plus name gives the path
// again. Only a dot in the name counts: /data.d/movie has no extension.
TEST(PathPartsTest, SplitAtTheLastSeparator) {
  const PathCase cases[] = {
      {"/data/movie.avi.0001", "/data/", "movie.avi.0001", "0001"},
      {"/data/movie.avi", "/data/", "movie.avi", "avi"},
      {"movie.avi", "", "movie.avi", "avi"},
      {"/data/", "/data/", "", ""},
      {"/data.d/movie", "/data.d/", "movie", ""},
      {"/data/movie.", "/data/", "movie.", ""},
      {"/data/a\\b.txt", "/data/", "a\\b.txt", "txt"},  // backslash is a name character
      {"/data/x.-1", "/data/", "x.-1", "-1"},
      {"/", "/", "", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;
    EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
    EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
  }
  EXPECT_EQ(JoinPath("/out", "a"), "/out/a");
  EXPECT_EQ(JoinPath("/out/", "a"), "/out/a");
}

TEST(NumberFormatTest, FixedAndFourDigitForms) {
  EXPECT_EQ(FormatFixed1(1.0, 3), "1.0");
  EXPECT_EQ(FormatFixed1(1024.0, 3), "1024.0");
  EXPECT_EQ(FormatFixed1(5.0, 5), "  5.0");
  EXPECT_EQ(FormatFixed1(3.0, 5, ','), "  3,0");
  EXPECT_EQ(FormatFixed1(3072.0, 5), "3072.0");
  EXPECT_EQ(FormatFourDigits(1), "0001");
  EXPECT_EQ(FormatFourDigits(9999), "9999");
  EXPECT_EQ(FormatFourDigits(10000), "10000");
}

TEST(NumberFormatTest, GroupsOfThreeFromTheRight) {
  EXPECT_EQ(FormatGrouped(0), "0");
  EXPECT_EQ(FormatGrouped(999), "999");
  EXPECT_EQ(FormatGrouped(1000), "1,000");
  EXPECT_EQ(FormatGrouped(1048576), "1,048,576");
  EXPECT_EQ(FormatGrouped(-123456), "-123,456");
  EXPECT_EQ(FormatGrouped(-1000), "-1,000");
  // The magnitude of INT64_MIN does not fit in int64_t, so negating the value before grouping
  // would overflow.
  EXPECT_EQ(FormatGrouped(INT64_MIN), "-9,223,372,036,854,775,808");
}

}  // namespace
}  // namespace partiva
