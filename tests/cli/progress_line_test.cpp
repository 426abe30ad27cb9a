// The terminal's progress line, as partiva-cli composes it.
#include <gtest/gtest.h>

#include "cli/progress_line.h"

namespace partiva::cli {
namespace {

TEST(ProgressLineTest, BarPercentageAndAmount) {
  EXPECT_EQ(ProgressLine(0, "", 0), "[....................]   0%");
  EXPECT_EQ(ProgressLine(50, "1.5 GB of 3.0 GB, 850 MB/s, 2 s left", 0),
            "[##########..........]  50%  1.5 GB of 3.0 GB, 850 MB/s, 2 s left");
  EXPECT_EQ(ProgressLine(100, "3.0 GB of 3.0 GB", 0), "[####################] 100%  3.0 GB of 3.0 GB");
}

// A line as wide as the terminal would wrap, and "\r" would then return only
// to the start of its last row, leaving the rest on the screen.
TEST(ProgressLineTest, NeverAsWideAsTheTerminal) {
  const std::string amount = "1.5 GB of 3.0 GB, 850 MB/s, 2 s left";
  for (int columns : {1, 10, 27, 28, 64, 65, 66}) {
    std::string line = ProgressLine(50, amount, columns);
    EXPECT_LT(line.size(), static_cast<size_t>(columns)) << columns;
    EXPECT_EQ(line, ProgressLine(50, amount, 0).substr(0, line.size()));
  }
  EXPECT_EQ(ProgressLine(50, amount, 200), ProgressLine(50, amount, 0));
}

}  // namespace
}  // namespace partiva::cli
