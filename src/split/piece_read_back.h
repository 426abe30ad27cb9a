// The split's proof of its pieces, taken while the copy goes on. What is
// written is read back on a second thread in stretches of a few megabytes,
// through a descriptor of its own (the piece still has its temporary name
// then), so that a file cut into one large piece is proved during its copy
// and not after it. At the verdict the stretches' CRCs are combined into
// each piece's, and a piece that is not exactly what its stretches made of
// it is left to be read again whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/block_copy.h"
#include "support/file_stamp.h"
#include "support/raw_file.h"
#include "support/read_back.h"
#include "support/replace_file.h"

namespace partiva {

class PieceReadBack : public TargetWatch {
 public:
  // buffer_limit: the largest read buffer, as for FilesCrc. whole_pieces:
  // each piece is read back whole once it is closed (ReadWholePiece, after
  // its pages were dropped, to read the device) instead of as it is written.
  PieceReadBack(int32_t buffer_limit, bool whole_pieces);

  // A piece was created and will be written.
  void BeginPiece(ReplacementFile& piece);
  // Each write to the piece: notes whether anyone else changed the piece
  // since our previous write, and queues full stretches.
  void BeforeWrite(RawFile& piece) override;
  void AfterWrite(RawFile& piece, int64_t offset, int64_t length) override;
  // A block is complete: what it wrote is queued.
  void EndOfBlock();
  // The piece is about to be closed: the last look for changes by others.
  void EndOfWrites(RawFile& piece);
  // The piece was closed and has its name (final_path).
  void PieceInPlace(const std::string& final_path);
  // With whole_pieces: queues the piece, in place, for reading back whole.
  void ReadWholePiece(const std::string& final_path);

  // One proof per piece in pieces, the run's list of piece paths, in order.
  // A piece with no proof from the copy (it was cut short, it could not be
  // created, someone else changed it) gets one that is not settled, so that
  // ConfirmFileProofs reads it whole.
  ReadBackResult Finish(const std::vector<std::string>& pieces);
  // Stops the read-back at once (a cancelled run).
  void Abandon() { read_back_.Abandon(); }

 private:
  struct PieceRecord {
    size_t items = 0;     // read-back items queued for the piece
    int64_t queued = 0;   // bytes queued as stretches
    FileStamp own_stamp;  // the piece as our last write left it
    // The stretches cannot prove the piece: someone else wrote to it, a
    // write left a hole, or it could not be opened for the read-back.
    bool unprovable = false;
    bool in_place = false;
    FileStamp final_stamp;  // right after it took its name
  };

  void QueueStretch();
  ReadBackProof PieceProof(const PieceRecord& record, const std::string& path,
                           std::vector<ReadBackProof>::const_iterator items) const;

  const bool whole_pieces_;
  ReadBack read_back_;
  std::vector<PieceRecord> records_;  // one per piece begun
  std::shared_ptr<RawFile> reader_;   // the current piece's, for its stretches
  int64_t written_ = 0;               // bytes of the current piece written so far
};

}  // namespace partiva
