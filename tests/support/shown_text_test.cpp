/*
 * Checks which characters of a text are turned into visible escapes and which stay, holding two
 * functions against one table of raw and shown forms.
 */
#include <gtest/gtest.h>

#include "support/shown_text.h"

namespace partiva {
namespace {

TEST(ShownTextTest, EscapesEveryControlCharacterAndNothingElse) {
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      {"a.0001", "a.0001"},
      {"\x1b]0;title\a\x1b[2J", "\\x1B]0;title\\x07\\x1B[2J"},
      {"line\nbreak\r\ttab", "line\\nbreak\\r\\ttab"},
      {"del\x7f", "del\\x7F"},
      {"csi\xc2\x9b"
       "2J",
       "csi\\x9B2J"},                                      // a C1 control in UTF-8
      {"caf\xc3\xa9 \xc2\xa0x", "caf\xc3\xa9 \xc2\xa0x"},  // letters and a no-break space stay
      {"back\\slash", "back\\slash"},
      {std::string("nul\0x", 5), "nul\\x00x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeControlCharacters(c.text), c.shown) << c.shown;
    // The flag has no column of its own: a row counts as holding control characters exactly when
    // its two forms differ.
    EXPECT_EQ(HasControlCharacters(c.text), c.text != c.shown) << c.shown;
  }
}

}  // namespace
}  // namespace partiva
