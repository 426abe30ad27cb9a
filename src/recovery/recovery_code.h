// The erasure code of one code group: k data pieces and m recovery pieces,
// Reed-Solomon over GF(2^8) with ISA-L's Cauchy matrix, whose every k x k
// submatrix inverts, so any k of the k + m pieces give back all the others.
// Rows 0 to k-1 are the data pieces, rows k to k+m-1 the recovery pieces.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace partiva {

// The matrix kind a recovery header names: ISA-L's gf_gen_cauchy1_matrix.
inline constexpr uint32_t kCauchyMatrix = 1;

class RecoveryCode {
 public:
  RecoveryCode(int data_count, int recovery_count);

  int DataCount() const { return k_; }
  int RecoveryCount() const { return m_; }

  // Adds len bytes of data row data_index to the m recovery stripes, which
  // start as zero bytes; a shorter data stripe counts as padded with zeros.
  void AddToRecovery(int len, int data_index, const uint8_t* data, uint8_t* const* recovery) const;

  // The tables that make the rows wanted out of k rows known good
  // (present_rows), or nothing when those are not k distinct rows of the
  // group.
  std::optional<std::vector<uint8_t>> RebuildTables(const std::vector<int>& present_rows,
                                                    const std::vector<int>& wanted_rows) const;

  // Adds len bytes of the present row at place present_place of
  // present_rows to the wanted rows (wanted_count of them, zero bytes at
  // first): once every present row is added, they hold the rows rebuilt.
  // One row at a time, so a rebuild holds one stripe besides its outputs.
  void AddToRebuilt(int len, const std::vector<uint8_t>& tables, int wanted_count, int present_place,
                    const uint8_t* row, uint8_t* const* wanted) const;

 private:
  int k_;
  int m_;
  std::vector<uint8_t> matrix_;         // (k + m) x k, row by row
  std::vector<uint8_t> encode_tables_;  // the recovery rows, expanded for ISA-L
};

}  // namespace partiva
