// Elimination over GF(2^16) against a plain reference: the determinant by
// the sum over permutations and products by shift-and-add multiplication,
// on random systems, singular ones among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "par2/gf16_matrix.h"

namespace partiva {
namespace {

using Cells = std::vector<std::vector<uint16_t>>;

// Before each step `shifted` is a times x^bit, already reduced to 16 bits, and `product` adds up
// those for which b has the bit. For 0x8000 times 2 the one set bit is bit 1: the shift gives
// 0x10000, the reduction makes it 0x100B, and that is the product.
uint16_t ReferenceMultiply(uint16_t a, uint16_t b) {
  uint32_t product = 0;
  uint32_t shifted = a;
  for (int bit = 0; bit < 16; ++bit) {
    if (b >> bit & 1) product ^= shifted;
    shifted <<= 1;
    // 0x1100B has bit 16 set itself, so the XOR clears it. The 32-bit type is what lets bit 16 be
    // seen after the shift.
    if (shifted & 0x10000) shifted ^= 0x1100B;
  }
  return static_cast<uint16_t>(product);
}

// In characteristic 2 every sign is +.
uint16_t ReferenceDeterminant(const Cells& m) {
  std::vector<size_t> order(m.size());
  // next_permutation goes through the whole set only when it starts from the sorted order.
  std::iota(order.begin(), order.end(), 0);
  uint16_t sum = 0;
  // This runs n! times, 720 for six rows, so it suits small systems alone. For {{1, 1}, {1, 1}}
  // both permutations give 1, and 1 ^ 1 is 0: singular.
  do {
    uint16_t product = 1;
    for (size_t r = 0; r < m.size(); ++r) product = ReferenceMultiply(product, m[r][order[r]]);
    sum ^= product;
  } while (std::next_permutation(order.begin(), order.end()));
  return sum;
}

// b needs at least one row, since its first gives the width, and each row of a must have as many
// cells as b has rows.
Cells ReferenceProduct(const Cells& a, const Cells& b) {
  Cells product(a.size(), std::vector<uint16_t>(b[0].size(), 0));
  for (size_t r = 0; r < a.size(); ++r) {
    for (size_t c = 0; c < b[0].size(); ++c) {
      for (size_t k = 0; k < b.size(); ++k) product[r][c] ^= ReferenceMultiply(a[r][k], b[k][c]);
    }
  }
  return product;
}

Cells Identity(size_t n) {
  Cells identity(n, std::vector<uint16_t>(n, 0));
  for (size_t i = 0; i < n; ++i) identity[i][i] = 1;
  return identity;
}

// Rows are taken to be of equal length: the first sets the column count, and without rows there is
// no first to ask, hence the 0.
gf16::Matrix ToMatrix(const Cells& cells) {
  gf16::Matrix matrix(cells.size(), cells.empty() ? 0 : cells[0].size());
  for (size_t r = 0; r < cells.size(); ++r) {
    for (size_t c = 0; c < cells[r].size(); ++c) matrix.At(r, c) = cells[r][c];
  }
  return matrix;
}

Cells ToCells(const gf16::Matrix& matrix) {
  Cells cells(matrix.Rows(), std::vector<uint16_t>(matrix.Columns()));
  for (size_t r = 0; r < matrix.Rows(); ++r) {
    for (size_t c = 0; c < matrix.Columns(); ++c) cells[r][c] = matrix.At(r, c);
  }
  return cells;
}

// Values from a small set make singular systems common; from the whole field, rare.
Cells RandomCells(std::mt19937& random, size_t rows, size_t columns, uint32_t values) {
  Cells cells(rows, std::vector<uint16_t>(columns));
  for (auto& row : cells) {
    // `values` is an exclusive bound: 3 gives cells of 0, 1 and 2, and 65536 the whole field.
    for (auto& cell : row) cell = static_cast<uint16_t>(random() % values);
  }
  return cells;
}

struct SmallCase {
  size_t size;
  uint32_t values;
};

class Gf16SmallSystemsTest : public testing::TestWithParam<SmallCase> {};

TEST_P(Gf16SmallSystemsTest, InvertibleExactlyWhenTheDeterminantIsNotZero) {
  std::mt19937 random(static_cast<uint32_t>(GetParam().size * 131 + GetParam().values));
  int singular = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const Cells cells = RandomCells(random, GetParam().size, GetParam().size, GetParam().values);
    const std::optional<gf16::Matrix> inverse = gf16::Inverse(ToMatrix(cells));
    const bool invertible = ReferenceDeterminant(cells) != 0;
    ASSERT_EQ(inverse.has_value(), invertible) << "trial " << trial;
    if (!invertible) {
      ++singular;
      continue;
    }
    ASSERT_EQ(ReferenceProduct(cells, ToCells(*inverse)), Identity(GetParam().size)) << "trial " << trial;
    ASSERT_EQ(ReferenceProduct(ToCells(*inverse), cells), Identity(GetParam().size)) << "trial " << trial;
  }
  // Without this count the test could pass with the singular branch never entered. The whole-field
  // cases are left out because a singular draw is rare there, about one in 65536.
  if (GetParam().values <= 3 && GetParam().size > 1) {
    EXPECT_GT(singular, 0) << "no singular system was tried";
  }
}

INSTANTIATE_TEST_SUITE_P(Gf16Matrix, Gf16SmallSystemsTest,
                         testing::Values(SmallCase{1, 3}, SmallCase{2, 3}, SmallCase{3, 2}, SmallCase{4, 3},
                                         SmallCase{5, 3}, SmallCase{6, 2}, SmallCase{3, 65536}, SmallCase{6, 65536}));

// Larger systems: the inverse against the plain product, and singular ones
// made by a row that is a sum of others.
TEST(Gf16MatrixTest, LargeSystemsInvertOrAreFoundSingular) {
  std::mt19937 random(11);
  for (const size_t n : {17u, 64u, 130u}) {
    Cells cells = RandomCells(random, n, n, 65536);
    const std::optional<gf16::Matrix> inverse = gf16::Inverse(ToMatrix(cells));
    ASSERT_TRUE(inverse.has_value()) << n;
    EXPECT_EQ(ReferenceProduct(cells, ToCells(*inverse)), Identity(n)) << n;
    EXPECT_EQ(ToMatrix(cells) * *inverse, gf16::Matrix::Identity(n)) << n;
    // Setting the lowest bit keeps both factors from being zero, so the last row really depends on
    // two others: rows 2 and 8 for n = 17, rows 2 and 65 for n = 130.
    const uint16_t a = static_cast<uint16_t>(random() | 1), b = static_cast<uint16_t>(random() | 1);
    for (size_t c = 0; c < n; ++c) {
      cells[n - 1][c] = ReferenceMultiply(a, cells[2][c]) ^ ReferenceMultiply(b, cells[n / 2][c]);
    }
    EXPECT_FALSE(gf16::Inverse(ToMatrix(cells)).has_value()) << n;
  }
}

// The rank by plain elimination, with inverses as a^(2^16 - 2).
size_t ReferenceRank(Cells m) {
  // A nonzero a to the power 65535 is 1, so a to the power 65534 is its inverse. The loop squares
  // a for each bit of the exponent and multiplies in the powers whose bit is set.
  auto inverse = [](uint16_t a) {
    uint16_t result = 1;
    for (uint32_t e = 65534; e != 0; e >>= 1, a = ReferenceMultiply(a, a)) {
      if (e & 1) result = ReferenceMultiply(result, a);
    }
    return result;
  };
  size_t rank = 0;
  for (size_t c = 0; c < (m.empty() ? 0 : m[0].size()) && rank < m.size(); ++c) {
    size_t p = rank;
    while (p < m.size() && m[p][c] == 0) ++p;
    if (p == m.size()) continue;
    std::swap(m[p], m[rank]);
    const uint16_t scale = inverse(m[rank][c]);
    for (size_t r = 0; r < m.size(); ++r) {
      // The pivot row must be left out, or it would cancel itself with f = 1.
      if (r == rank || m[r][c] == 0) continue;
      // f is the cell divided by the pivot, so adding f times the pivot row turns m[r][c] to 0.
      const uint16_t f = ReferenceMultiply(m[r][c], scale);
      for (size_t k = 0; k < m[r].size(); ++k) m[r][k] ^= ReferenceMultiply(f, m[rank][k]);
    }
    ++rank;
  }
  return rank;
}

// Each row is kept exactly when it raises the rank of those kept before it.
TEST(Gf16MatrixTest, IndependentRowsAreTheGreedyChoice) {
  std::mt19937 random(5);
  for (int trial = 0; trial < 60; ++trial) {
    const size_t columns = 1 + random() % 4;
    const size_t rows = 1 + random() % 7;
    const Cells cells = RandomCells(random, rows, columns, trial % 2 == 0 ? 2 : 4);
    const std::vector<size_t> kept = gf16::IndependentRows(ToMatrix(cells));
    Cells chosen;
    std::vector<size_t> expected;
    // Once there are as many chosen rows as columns, no further row can raise the rank.
    for (size_t r = 0; r < rows && chosen.size() < columns; ++r) {
      Cells with = chosen;
      with.push_back(cells[r]);
      if (ReferenceRank(with) > chosen.size()) {
        chosen = with;
        expected.push_back(r);
      }
    }
    ASSERT_EQ(kept, expected) << "trial " << trial;
    // A full choice is square, so the determinant can confirm it by a way that does not use
    // ReferenceRank.
    if (kept.size() == columns) {
      EXPECT_NE(ReferenceDeterminant(chosen), 0) << "trial " << trial;
    }
  }
}

}  // namespace
}  // namespace partiva
