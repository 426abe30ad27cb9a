#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "recovery/recovery_code.h"

namespace partiva {
namespace {

// Every choice of k rows out of k + m gives back every other row: the
// property the recovery pieces promise, checked over all choices of a small
// group and some of a wide one.
TEST(RecoveryCodeTest, AnyKRowsGiveBackTheOthers) {
  struct Case {
    int k, m;
  };
  for (Case c : {Case{1, 1}, Case{3, 2}, Case{5, 3}, Case{253, 2}}) {
    SCOPED_TRACE("k=" + std::to_string(c.k) + " m=" + std::to_string(c.m));
    const int len = 64;
    RecoveryCode code(c.k, c.m);
    std::mt19937 random(static_cast<unsigned>(c.k * 100 + c.m));
    std::vector<std::vector<uint8_t>> rows(c.k + c.m, std::vector<uint8_t>(len, 0));
    for (int i = 0; i < c.k; ++i) {
      for (auto& byte : rows[i]) byte = static_cast<uint8_t>(random());
    }
    std::vector<uint8_t*> recovery;
    for (int j = 0; j < c.m; ++j) recovery.push_back(rows[c.k + j].data());
    for (int i = 0; i < c.k; ++i) code.AddToRecovery(len, i, rows[i].data(), recovery.data());

    // Drop m rows at a time: all choices for small groups, a sample for wide ones.
    const int n = c.k + c.m;
    for (int trial = 0; trial < (n <= 8 ? 1 << n : 6); ++trial) {
      std::vector<int> lost;
      if (n <= 8) {
        for (int row = 0; row < n; ++row) {
          if (trial & (1 << row)) lost.push_back(row);
        }
        if (static_cast<int>(lost.size()) != c.m) continue;
      } else {
        std::vector<int> all(n);
        std::iota(all.begin(), all.end(), 0);
        std::shuffle(all.begin(), all.end(), random);
        lost.assign(all.begin(), all.begin() + c.m);
      }
      std::vector<int> present;
      for (int row = 0; row < n; ++row) {
        if (std::find(lost.begin(), lost.end(), row) == lost.end()) present.push_back(row);
      }
      auto tables = code.RebuildTables(present, lost);
      ASSERT_TRUE(tables);
      std::vector<std::vector<uint8_t>> rebuilt(lost.size(), std::vector<uint8_t>(len, 0));
      std::vector<uint8_t*> out;
      for (auto& row : rebuilt) out.push_back(row.data());
      for (int place = 0; place < c.k; ++place) {
        code.AddToRebuilt(len, *tables, static_cast<int>(lost.size()), place, rows[present[place]].data(), out.data());
      }
      for (size_t i = 0; i < lost.size(); ++i) EXPECT_EQ(rebuilt[i], rows[lost[i]]) << "row " << lost[i];
    }
  }
}

TEST(RecoveryCodeTest, RowsThatAreNotKDistinctRowsAreRefused) {
  RecoveryCode code(3, 2);
  EXPECT_FALSE(code.RebuildTables({0, 1}, {2}));
  EXPECT_FALSE(code.RebuildTables({0, 1, 1}, {2}));
  EXPECT_FALSE(code.RebuildTables({0, 1, 5}, {2}));
  EXPECT_TRUE(code.RebuildTables({0, 3, 4}, {1, 2}));
}

}  // namespace
}  // namespace partiva
