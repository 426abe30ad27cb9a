// The stripes of a set with recovery pieces, read from its files and held
// against the header's CRCs, and rebuilt from the other pieces of their
// code group when they are missing or damaged. Pieces are numbered across
// the set: the data pieces from 0, then the recovery pieces.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "recovery/recovery_code.h"
#include "recovery/recovery_set.h"
#include "support/raw_file.h"

namespace partiva {

// One stripe as read: good when the whole stripe was read, has the header's
// CRC and, when it ends the piece, the file ends with it.
struct StripeRead {
  bool good = false;
  bool whole = false;  // all of the stripe's bytes were read
  uint32_t crc = 0;    // of the bytes read
};

class StripeStore {
 public:
  // pieces must be Usable(); its paths say which recovery pieces count.
  explicit StripeStore(const RecoveryPieces& pieces);

  const RecoveryHeader& Header() const { return header_; }
  const RecoveryLayout& Layout() const { return header_.layout; }
  int64_t PieceCount() const { return Layout().data_count + Layout().TotalRecoveryPieces(); }
  bool IsRecovery(int64_t piece) const { return piece >= Layout().data_count; }
  int64_t GroupOf(int64_t piece) const;
  // The path of a piece ("" for a recovery piece that is missing or refused)
  // and its name for the log.
  std::string PathOf(int64_t piece) const;
  std::string NameOf(int64_t piece) const;
  // Where the piece belongs in the set's folder, whether it is used or not.
  std::string FolderPathOf(int64_t piece) const { return folder_ + NameOf(piece); }
  // The data piece a file name names ("a.0003" is 2), or nothing.
  std::optional<int64_t> DataPieceOf(const std::string& name) const;
  // The bytes the whole file of the piece must have.
  int64_t ExpectedFileLength(int64_t piece) const;
  // The stripe's bytes in that piece, and where they lie in its file.
  int64_t StripeLength(int64_t piece, int64_t stripe) const;
  int64_t StripeOffset(int64_t piece, int64_t stripe) const;
  // The stripe's length in the code: that of the group's recovery stripes.
  int64_t CodeLength(int64_t group, int64_t stripe) const;
  // The CRC-32 the header gives the stripe of piece.
  uint32_t ExpectedCrc(int64_t piece, int64_t stripe) const;
  // The pieces of group in the code's row order: its data pieces, then its
  // recovery pieces.
  std::vector<int64_t> GroupPieces(int64_t group) const;

  // Reads the stripe of piece from file (file_length bytes long) into
  // buffer, zero bytes after it up to the stripe's code length. Raises
  // FileError when the read fails.
  StripeRead ReadStripe(int64_t piece, int64_t stripe, RawFile& file, int64_t file_length, uint8_t* buffer) const;

  // Reads the stripe into buffer (CodeLength bytes, its tail past the
  // piece's own stripe set to zero); true when the piece is there, holds the
  // whole stripe, the stripe has its CRC, and a stripe that ends the piece
  // is followed by nothing. Read errors count as a bad stripe.
  bool ReadGoodStripe(int64_t piece, int64_t stripe, uint8_t* buffer);

  // Rebuilds the stripe of the wanted pieces (all of one group) into out
  // (CodeLength bytes each) from good stripes of the group's other pieces.
  // Returns how many more good pieces the stripe would need: 0 when it was
  // rebuilt. skip: pieces already known bad in this stripe, not read again.
  int64_t Rebuild(int64_t stripe, const std::vector<int64_t>& wanted, const std::vector<uint8_t*>& out,
                  const std::vector<int64_t>& skip = {});

 private:
  struct OpenPiece {
    RawFile file;
    int64_t length = 0;  // when it was opened
  };
  OpenPiece* Open(int64_t piece);
  int Row(int64_t piece) const;
  int64_t PieceOfRow(int64_t group, int row) const;
  const RecoveryCode& CodeOf(int64_t group);

  RecoveryHeader header_;
  std::string folder_;
  std::vector<std::string> recovery_paths_;
  std::map<int64_t, std::optional<OpenPiece>> files_;  // opened on first use; nothing when it cannot be
  std::map<int64_t, RecoveryCode> codes_;              // by group width
  std::vector<uint8_t> scratch_;
};

}  // namespace partiva
