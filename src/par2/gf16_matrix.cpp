/*
 * Multiplies matrices, inverts them and picks independent rows, all built on adding a multiple of
 * one row to another through the field's region code. Addition in this field is XOR and so its own
 * inverse: adding factor times a row whose leading cell is 1 clears a cell that holds factor.
 * Inverse and IndependentRows therefore both scale a row with ScaleRow before they reduce others
 * by it.
 */
#include "par2/gf16_matrix.h"

#include <stdexcept>
#include <utility>

#include "par2/gf16.h"

namespace partiva::gf16 {
namespace {

constexpr size_t kWordsPerBlock = 8;

// Rounds up to whole blocks of 8 two-byte words: 1 and 8 columns give 8, 9 give 16.
size_t Stride(size_t columns) { return (columns + kWordsPerBlock - 1) / kWordsPerBlock * kWordsPerBlock; }

// dest ^= factor * source over words words.
void AddRow(const uint16_t* source, uint16_t* dest, uint16_t factor, size_t words) {
  MultiplyAdd(reinterpret_cast<const uint8_t*>(source), reinterpret_cast<uint8_t*>(dest), factor, words * 2);
}

// row = factor * row: a product into zeros, then back.
void ScaleRow(uint16_t* row, uint16_t factor, size_t words, std::vector<uint16_t>& scratch) {
  // AddRow adds to what is there, so the scratch must be zeros for the sum to be the bare product.
  // The extra block leaves room to move the start by up to 7 words.
  scratch.assign(words + kWordsPerBlock, 0);
  // The scratch row starts where row does within its 16-byte block.
  uint16_t* aligned = scratch.data();
  while (reinterpret_cast<uintptr_t>(aligned) % 16 != reinterpret_cast<uintptr_t>(row) % 16) ++aligned;
  AddRow(row, aligned, factor, words);
  std::copy(aligned, aligned + words, row);
}

}  // namespace

// Every cell starts at 0, which Identity, the product's sums and Inverse's right half rely on.
Matrix::Matrix(size_t rows, size_t columns)
    : rows_(rows), columns_(columns), stride_(Stride(columns)), cells_(rows * Stride(columns), 0) {}

Matrix Matrix::Identity(size_t size) {
  Matrix identity(size, size);
  for (size_t i = 0; i < size; ++i) identity.At(i, i) = 1;
  return identity;
}

bool Matrix::operator==(const Matrix& other) const {
  if (rows_ != other.rows_ || columns_ != other.columns_) return false;
  for (size_t r = 0; r < rows_; ++r) {
    for (size_t c = 0; c < columns_; ++c) {
      if (At(r, c) != other.At(r, c)) return false;
    }
  }
  return true;
}

Matrix operator*(const Matrix& left, const Matrix& right) {
  if (left.Columns() != right.Rows()) throw std::logic_error("GF(2^16) matrices of unlike shapes");
  Matrix product(left.Rows(), right.Columns());
  for (size_t r = 0; r < left.Rows(); ++r) {
    // Row r of the product is the sum of right's rows, each times a cell of left's row r. The two
    // rows lie in different vectors, yet MultiplyAdd throws unless both have the same offset from
    // a 16-byte boundary.
    for (size_t k = 0; k < left.Columns(); ++k) AddRow(right.Row(k), product.Row(r), left.At(r, k), right.Columns());
  }
  return product;
}

// Gauss-Jordan on [square | identity]: the identity becomes the inverse.
std::optional<Matrix> Inverse(const Matrix& square) {
  const size_t n = square.Rows();
  if (square.Columns() != n) throw std::logic_error("only a square GF(2^16) matrix has an inverse");
  Matrix work(n, 2 * n);
  for (size_t r = 0; r < n; ++r) {
    for (size_t c = 0; c < n; ++c) work.At(r, c) = square.At(r, c);
    work.At(r, n + r) = 1;
  }
  std::vector<uint16_t> scratch;
  for (size_t column = 0; column < n; ++column) {
    // Rows above column already hold earlier pivots, so the search starts at column. When it finds
    // only zeros, the matrix is singular.
    size_t pivot = column;
    while (pivot < n && work.At(pivot, column) == 0) ++pivot;
    if (pivot == n) return std::nullopt;
    if (pivot != column) {
      for (size_t c = 0; c < 2 * n; ++c) std::swap(work.At(pivot, c), work.At(column, c));
    }
    // The pivot is not 0 here, so Divide cannot throw, and its quotient is taken before ScaleRow
    // changes the row.
    ScaleRow(work.Row(column), Divide(1, work.At(column, column)), 2 * n, scratch);
    for (size_t r = 0; r < n; ++r) {
      // Copied first, because AddRow turns this very cell to 0.
      const uint16_t factor = work.At(r, column);
      if (r != column && factor != 0) AddRow(work.Row(column), work.Row(r), factor, 2 * n);
    }
  }
  Matrix inverse(n, n);
  for (size_t r = 0; r < n; ++r) {
    for (size_t c = 0; c < n; ++c) inverse.At(r, c) = work.At(r, n + c);
  }
  return inverse;
}

// Each kept row is reduced by those kept before it and normalised at its
// leading column; a new row is reduced the same way, and kept when anything
// of it is left.
std::vector<size_t> IndependentRows(const Matrix& matrix) {
  const size_t columns = matrix.Columns();
  Matrix basis(columns, columns);
  std::vector<size_t> leads;
  std::vector<size_t> kept;
  std::vector<uint16_t> scratch;
  Matrix candidate(1, columns);
  for (size_t row = 0; row < matrix.Rows() && kept.size() < columns; ++row) {
    uint16_t* reduced = candidate.Row(0);
    std::copy(matrix.Row(row), matrix.Row(row) + columns, reduced);
    // The order matters: each basis row is 0 at the leads of those before it, so clearing a later
    // lead does not refill an earlier one.
    for (size_t b = 0; b < leads.size(); ++b) {
      const uint16_t factor = reduced[leads[b]];
      if (factor != 0) AddRow(basis.Row(b), reduced, factor, columns);
    }
    size_t lead = 0;
    while (lead < columns && reduced[lead] == 0) ++lead;
    // Nothing left means the row is a sum of multiples of kept rows. Of (1, 2), (2, 4), (0, 1),
    // the second is twice the first and drops out, giving rows 0 and 2.
    if (lead == columns) continue;
    ScaleRow(reduced, Divide(1, reduced[lead]), columns, scratch);
    // leads.size() is the next free basis row only until the push_back below.
    std::copy(reduced, reduced + columns, basis.Row(leads.size()));
    leads.push_back(lead);
    kept.push_back(row);
  }
  return kept;
}

}  // namespace partiva::gf16
