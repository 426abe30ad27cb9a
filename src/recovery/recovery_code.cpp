/*
 * Wraps ISA-L's matrix routines for making recovery rows from data rows and for rebuilding lost
 * rows from the ones left. Both directions work by accumulation: tables are prepared once, then
 * each input row is added to all outputs in turn, in any order but exactly once, since adding a
 * row twice cancels it.
 */
#include "recovery/recovery_code.h"

#include <isa-l/erasure_code.h>

#include <algorithm>

namespace partiva {

RecoveryCode::RecoveryCode(int data_count, int recovery_count)
    : k_(data_count), m_(recovery_count), matrix_(static_cast<size_t>((data_count + recovery_count) * data_count)) {
  gf_gen_cauchy1_matrix(matrix_.data(), k_ + m_, k_);
  // ISA-L expands each coefficient to 32 bytes. The first k rows of the matrix are the identity,
  // so the recovery rows start at k * k: with k = 4 and m = 2 they start at byte 16 and their
  // tables take 256 bytes.
  encode_tables_.resize(static_cast<size_t>(32 * k_ * m_));
  ec_init_tables(k_, m_, matrix_.data() + k_ * k_, encode_tables_.data());
}

void RecoveryCode::AddToRecovery(int len, int data_index, const uint8_t* data, uint8_t* const* recovery) const {
  if (len <= 0 || m_ == 0) return;
  ec_encode_data_update(len, k_, m_, data_index, const_cast<uint8_t*>(encode_tables_.data()),
                        const_cast<uint8_t*>(data), const_cast<uint8_t**>(recovery));
}

std::optional<std::vector<uint8_t>> RecoveryCode::RebuildTables(const std::vector<int>& present_rows,
                                                                const std::vector<int>& wanted_rows) const {
  if (static_cast<int>(present_rows.size()) != k_) return std::nullopt;
  // Sorted only to find duplicates. The caller's order is kept in present_rows, because it decides
  // which column of the tables belongs to which row.
  std::vector<int> sorted = present_rows;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return std::nullopt;
  auto outside = [this](int row) { return row < 0 || row >= k_ + m_; };
  if (std::any_of(present_rows.begin(), present_rows.end(), outside) ||
      std::any_of(wanted_rows.begin(), wanted_rows.end(), outside)) {
    return std::nullopt;
  }
  // The rows known, as a k x k matrix over the data; its inverse gives the
  // data from them, and any row of the group is that row times the data.
  std::vector<uint8_t> known(static_cast<size_t>(k_ * k_));
  for (int i = 0; i < k_; ++i) std::copy_n(&matrix_[present_rows[i] * k_], k_, &known[i * k_]);
  std::vector<uint8_t> inverse(known.size());
  // The inversion overwrites its input, which is why it works on a copy of the rows and not on
  // matrix_.
  if (gf_invert_matrix(known.data(), inverse.data(), k_) != 0) return std::nullopt;

  const int rows = static_cast<int>(wanted_rows.size());
  std::vector<uint8_t> decode(static_cast<size_t>(rows * k_));
  for (int w = 0; w < rows; ++w) {
    for (int j = 0; j < k_; ++j) {
      uint8_t sum = 0;
      // Addition in GF(2^8) is XOR. Column j ends up as the factor for present_rows[j], so with
      // present rows 0, 2, 3 and 4, row 4 must later be added as place 3, not 4.
      for (int i = 0; i < k_; ++i) sum ^= gf_mul(matrix_[wanted_rows[w] * k_ + i], inverse[i * k_ + j]);
      decode[w * k_ + j] = sum;
    }
  }
  // Room for at least one row, so the result is not an empty vector even when no row is wanted.
  std::vector<uint8_t> tables(static_cast<size_t>(32 * k_ * std::max(rows, 1)));
  if (rows > 0) ec_init_tables(k_, rows, decode.data(), tables.data());
  return tables;
}

void RecoveryCode::AddToRebuilt(int len, const std::vector<uint8_t>& tables, int wanted_count, int present_place,
                                const uint8_t* row, uint8_t* const* wanted) const {
  if (len <= 0 || wanted_count == 0) return;
  ec_encode_data_update(len, k_, wanted_count, present_place, const_cast<uint8_t*>(tables.data()),
                        const_cast<uint8_t*>(row), const_cast<uint8_t**>(wanted));
}

}  // namespace partiva
