/*
 * Makes folders full of look-alike names and checks which of them are taken as the pieces
 * belonging to one chosen path, and in what order. The number test on the text after the last dot
 * comes first, since a chosen name that fails it yields no set at all. The table then combines it
 * with the stem comparison and the numeric sort, and the last tests cover folders that are absent
 * and paths without a folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "set/piece_discovery.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::TempDir;
using Names = std::vector<std::string>;

// Signs, the hex prefixes $ and x, and leading spaces pass, while trailing characters do not. The
// largest value is 2147483647, one more fails, and -1 is refused in decimal as well as in
// $FFFFFFFF, which is -1 in signed 32 bits.
TEST(PieceDiscoveryTest, NumberTest) {
  for (const char* passes : {"0001", "1", "0", "-2", "+7", "$1F", "x10", " 12", "2147483647"}) {
    EXPECT_TRUE(PassesNumberTest(passes)) << passes;
  }
  for (const char* fails : {"-1", "$FFFFFFFF", "", "info", "avi", "1a", "12 ", "2147483648", "$"}) {
    EXPECT_FALSE(PassesNumberTest(fails)) << fails;
  }
}

struct DiscoveryCase {
  const char* what;
  Names files;  // made in a fresh folder; a trailing '/' makes a folder
  std::string chosen;
  Names expected;  // names in join order
};

// Order follows the value, not the spelling: s.x01, s.$a, s.$B and s.X10 are 1, 10, 11 and 16.
// Equal values fall back to their bytes, so "t. 1" precedes t.01 and t.1, as a space sorts before
// '0' and '0' before '1'.
TEST(PieceDiscoveryTest, FindsTheSetInJoinOrder) {
  const Names twelve = {"m.0001", "m.0002", "m.0003", "m.0004", "m.0005", "m.0006",
                        "m.0007", "m.0008", "m.0009", "m.0010", "m.0011", "m.0012"};
  // Made in this order, so that a result in order of creation would not pass for the join order.
  const Names twelve_shuffled = {"m.0007", "m.0012", "m.0001", "m.0004", "m.0010", "m.0003",
                                 "m.0009", "m.0002", "m.0011", "m.0005", "m.0008", "m.0006"};
  // clang-format off
  const DiscoveryCase cases[] = {
      {"first member", twelve_shuffled, "m.0001", twelve},
      {"middle member", twelve_shuffled, "m.0003", twelve},
      {"last member", twelve_shuffled, "m.0012", twelve},
      {"manifest and original are no pieces",
       {"movie.avi", "movie.avi.info", "movie.avi.0003", "movie.avi.0001", "movie.avi.0002", "other.avi.0004",
        "movie.avi.", "movie.avi0005"},
       "movie.avi.0002",
       {"movie.avi.0001", "movie.avi.0002", "movie.avi.0003"}},
      {"chosen -1 is no set", {"a.-1", "a.-2"}, "a.-1", {}},
      {"signs and hex pass, -1 does not, in number order", {"a.-1", "a.-2", "a.+7", "a.$1F", "a.1"}, "a.-2",
       {"a.-2", "a.1", "a.+7", "a.$1F"}},
      {"number order without leading zeros",
       {"p.2", "p.10", "p.1", "p.11", "p.3", "p.4", "p.5", "p.6", "p.7", "p.8", "p.9"}, "p.2",
       {"p.1", "p.2", "p.3", "p.4", "p.5", "p.6", "p.7", "p.8", "p.9", "p.10", "p.11"}},
      {"five digits after four", {"f.9999", "f.10000", "f.1000", "f.1001"}, "f.1000",
       {"f.1000", "f.1001", "f.9999", "f.10000"}},
      {"hex and case by value; the stem's case counts", {"s.x01", "s.X10", "s.$a", "s.$B", "S.0001"}, "s.x01",
       {"s.x01", "s.$a", "s.$B", "s.X10"}},
      {"equal numbers by their bytes", {"t.1", "t.01", "t. 1"}, "t.1", {"t. 1", "t.01", "t.1"}},
      {"a piece is the stem, a dot and a number", {"w.0001", "w.0002", "w.0002.7", "w.bak.0003", "w.0002.bak"},
       "w.0001", {"w.0001", "w.0002"}},
      {"bytes of the stem unsigned", {"u.\xC3\xA9.5", "u.\xC3\xA9.4", "u.1"}, "u.\xC3\xA9.5",
       {"u.\xC3\xA9.4", "u.\xC3\xA9.5"}},
      {"hidden entries and folders count", {".h.0001", ".h.0002/"}, ".h.0001", {".h.0001", ".h.0002"}},
      {"one piece only", {"solo.bin", "solo.bin.0001"}, "solo.bin.0001", {"solo.bin.0001"}},
      {"chosen piece need not exist", {"g.0001", "g.0003"}, "g.0002", {"g.0001", "g.0003"}},
      {"extension is no number", {"movie.avi", "movie.avi.0001"}, "movie.avi", {}},
      {"no dot", {"movie", "movie.0001"}, "movie", {}},
      {"ends in a dot", {"movie.", "movie.0001"}, "movie.", {}},
  };
  // clang-format on
  for (const auto& c : cases) {
    // A new folder for each case, so that files of one case cannot turn up as pieces in the next.
    TempDir dir;
    for (const auto& name : c.files) {
      if (name.back() == '/') {
        std::filesystem::create_directory(dir.File(name.substr(0, name.size() - 1)));
      } else {
        testkit::WriteFile(dir.File(name), "x");
      }
    }
    Names expected;
    // The search returns full paths, so the bare names of the table get the folder put in front.
    for (const auto& name : c.expected) expected.push_back(dir.File(name));
    EXPECT_EQ(FindJoinFiles(dir.File(c.chosen)), expected) << c.what;
  }
}

TEST(PieceDiscoveryTest, NothingForEmptyOrMissingFolders) {
  TempDir dir;
  testkit::WriteFile(dir.File("file.0001"), "x");
  EXPECT_TRUE(FindJoinFiles("").empty());
  EXPECT_TRUE(FindJoinFiles(dir.File("missing/m.0001")).empty());
  EXPECT_TRUE(FindJoinFiles(dir.File("file.0001/m.0001")).empty());  // the "folder" is a file
}

TEST(PieceDiscoveryTest, PathWithoutFolderSearchesTheCurrentFolder) {
  TempDir dir;
  testkit::WriteFile(dir.File("r.0002"), "x");
  testkit::WriteFile(dir.File("r.0001"), "x");
  // The current folder belongs to the whole process. It is put back before the result is checked,
  // so a failed expectation cannot leave later tests in the temporary folder.
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  Names found = FindJoinFiles("r.0002");
  std::filesystem::current_path(previous);
  // The results carry no folder either, in the same form as the path that was passed in.
  EXPECT_EQ(found, (Names{"r.0001", "r.0002"}));
}

}  // namespace
}  // namespace partiva
