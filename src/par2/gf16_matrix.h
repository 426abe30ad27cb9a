// Matrices over GF(2^16) and Gaussian elimination on them: what rebuilding
// slices from PAR2 recovery slices solves. Row operations go through the
// field's region multiply-add, so that large systems cost region work, not
// one call per cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace partiva::gf16 {

class Matrix {
 public:
  Matrix() = default;
  Matrix(size_t rows, size_t columns);

  size_t Rows() const { return rows_; }
  size_t Columns() const { return columns_; }
  uint16_t& At(size_t row, size_t column) { return cells_[row * stride_ + column]; }
  uint16_t At(size_t row, size_t column) const { return cells_[row * stride_ + column]; }
  uint16_t* Row(size_t row) { return cells_.data() + row * stride_; }
  const uint16_t* Row(size_t row) const { return cells_.data() + row * stride_; }

  static Matrix Identity(size_t size);
  bool operator==(const Matrix& other) const;

 private:
  size_t rows_ = 0;
  size_t columns_ = 0;
  // Whole 16-byte blocks per row, so that every row starts at the same
  // offset from a 16-byte boundary, as the region code needs.
  size_t stride_ = 0;
  std::vector<uint16_t> cells_;
};

Matrix operator*(const Matrix& left, const Matrix& right);

// The inverse of a square matrix, or nothing when it is singular.
std::optional<Matrix> Inverse(const Matrix& square);

// Rows of matrix, taken in order, each kept when it is independent of those
// kept before it, until as many are kept as there are columns or none are
// left: a choice of rows whose square matrix is invertible when it holds
// Columns() of them, and the matrix's rank in any case.
std::vector<size_t> IndependentRows(const Matrix& matrix);

}  // namespace partiva::gf16
