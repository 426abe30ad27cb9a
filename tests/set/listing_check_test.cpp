// A piece and the whole original held against the set's lists: what each
// list can say against them, and nothing where the lists cannot vouch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "set/listing_check.h"

namespace partiva {
namespace {

// Two pieces listed by a manifest and an SFV file that agree.
PieceSet ListedSet() {
  PieceSet set;
  set.stem = "a";
  set.manifest_path = "a.info";
  set.sfv_path = "a.sfv";
  set.manifest = Manifest{"a", 15, 10, 0x1234ABCD, 0, {"a.0001", "a.0002"}};
  set.pieces = {{"a.0001", true, 10, 10, 0x11111111, true}, {"a.0002", false, 0, 5, 0x22222222, true}};
  set.lists_agree = true;
  return set;
}

TEST(ListingCheckTest, APieceAgainstItsListedLengthAndCrc) {
  struct Case {
    const char* what;
    std::string name;
    int64_t length;
    uint32_t crc;
    std::vector<std::string> faults;
  };
  // clang-format off
  const Case cases[] = {
      {"as listed", "a.0002", 5, 0x22222222, {}},
      {"another CRC-32", "a.0002", 5, 0x22222223, {"a.0002: rebuilt with CRC-32 22222223 where 22222222 is listed"}},
      {"another length and CRC-32", "a.0002", 6, 0,
       {"a.0002: rebuilt with 6 bytes where 5 are listed", "a.0002: rebuilt with CRC-32 00000000 where 22222222 is listed"}},
      {"not listed", "a.0003", 5, 0, {"a.0003: rebuilt, but a.info and a.sfv do not list it"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PieceListingFaults(ListedSet(), c.name, "rebuilt", c.length, c.crc), c.faults);
  }
}

// Lists that disagree vouch for no piece's CRC-32; without lists nothing is
// said at all.
TEST(ListingCheckTest, NoCrcIsHeldWhereTheListsCannotVouchForIt) {
  PieceSet disagreeing = ListedSet();
  disagreeing.lists_agree = false;
  EXPECT_TRUE(PieceListingFaults(disagreeing, "a.0002", "read", 5, 0).empty());
  PieceSet loose;
  loose.pieces = {{"a.0001", true, 10, {}, {}, true}};
  EXPECT_TRUE(PieceListingFaults(loose, "a.0009", "read", 3, 0).empty());
  EXPECT_TRUE(OriginalListingFaults(loose, "The stream", 3, 0).empty());
}

TEST(ListingCheckTest, TheOriginalAgainstTheManifest) {
  EXPECT_TRUE(OriginalListingFaults(ListedSet(), "The stream", 15, 0x1234ABCD).empty());
  EXPECT_EQ(OriginalListingFaults(ListedSet(), "The stream", 16, 0x1234ABCE),
            (std::vector<std::string>{"The stream has 16 bytes where a.info gives Original Size 15",
                                      "The stream has CRC-32 1234ABCE where a.info gives Source CRC32 1234ABCD"}));
}

}  // namespace
}  // namespace partiva
