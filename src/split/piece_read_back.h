// The split's proof of its pieces, taken while the copy goes on: each piece
// is read back in stretches as it is written (see WrittenFileReadBack), so
// that a file cut into one large piece is proved during its copy and not
// after it. At the verdict the stretches' CRCs are combined into each
// piece's, and a piece that is not exactly what its stretches made of it is
// left to be read again whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/block_copy.h"
#include "run/read_back.h"
#include "run/written_read_back.h"
#include "support/file_stamp.h"
#include "support/raw_file.h"
#include "support/replace_file.h"

namespace partiva {

class PieceReadBack {
 public:
  // buffer_limit: the largest read buffer, as for FilesCrc. whole_pieces:
  // each piece is read back whole once it is closed (ReadWholePiece, after
  // its pages were dropped, to read the device) instead of as it is written.
  PieceReadBack(int32_t buffer_limit, bool whole_pieces);

  // A piece was created and will be written: gives the watch for its
  // writes (none for whole pieces).
  TargetWatch* BeginPiece(ReplacementFile& piece);
  // A block of the piece is complete.
  void EndOfBlock();
  // The piece is about to be closed.
  void EndOfWrites(RawFile& piece);
  // The piece was closed; path is where it lies until the run names it.
  void PieceClosed(const std::string& path);
  // With whole_pieces: queues the closed piece at path for reading back whole.
  void ReadWholePiece(const std::string& path);

  // One proof per piece in pieces, the run's list of piece paths, in order.
  // A piece with no proof from the copy (it was cut short, it could not be
  // created, someone else changed it) gets one that is not settled, so that
  // ConfirmFileProofs reads it whole.
  ReadBackResult Finish(const std::vector<std::string>& pieces);
  // Stops the read-back at once (a cancelled run).
  void Abandon() { stretches_.Abandon(); }

 private:
  struct PieceRecord {
    size_t items = 0;    // read-back items queued for the piece
    int64_t queued = 0;  // bytes queued as stretches
    bool unprovable = false;
    bool closed = false;
    FileStamp closed_stamp;  // right after it was closed
  };

  void TakeStretchCount();
  ReadBackProof PieceProof(const PieceRecord& record, const std::string& path,
                           std::vector<ReadBackProof>::const_iterator items) const;

  const bool whole_pieces_;
  WrittenFileReadBack stretches_;
  std::vector<PieceRecord> records_;  // one per piece begun
};

}  // namespace partiva
