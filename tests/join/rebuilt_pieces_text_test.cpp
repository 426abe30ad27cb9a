// What a join that rebuilt pieces says of them: neighbours in one run, a
// long list cut short as the Join page's lists are.
#include <gtest/gtest.h>

#include "join/rebuilt_pieces_text.h"

namespace partiva {
namespace {

TEST(RebuiltPiecesTextTest, NamesThePiecesInRunsOfNeighbours) {
  struct Case {
    std::vector<std::string> rebuilt;
    std::string text;
  };
  std::vector<std::string> every_other;
  for (int n = 1; n <= 20; n += 2) every_other.push_back("a." + std::string(n < 10 ? "000" : "00") + std::to_string(n));
  const Case cases[] = {
      {{}, ""},
      {{"a.0007"}, "a.0007 rebuilt from the recovery pieces"},
      {{"a.0002", "a.0003", "a.0004", "a.0007"}, "a.0002 to a.0004, a.0007 rebuilt from the recovery pieces"},
      // A number that rolls over into a digit more is still the next piece.
      {{"a.0999", "a.1000"}, "a.0999 to a.1000 rebuilt from the recovery pieces"},
      {every_other, "a.0001, a.0003, a.0005, a.0007, a.0009, and 5 more rebuilt from the recovery pieces"},
      // Only a number that follows makes a neighbour: not another stem, not
      // a name without a number.
      {{"a.0001", "b.0002"}, "a.0001, b.0002 rebuilt from the recovery pieces"},
      {{"a.x", "a.y"}, "a.x, a.y rebuilt from the recovery pieces"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RebuiltPiecesText(c.rebuilt), c.text) << ::testing::PrintToString(c.rebuilt);
  }
  // A join that took the PAR2 files names them, not recovery pieces it never had.
  EXPECT_EQ(RebuiltPiecesText({"a.0002"}, true), "a.0002 rebuilt from the PAR2 files");
}

}  // namespace
}  // namespace partiva
