// The split's proof of its pieces, taken while the copy goes on: each piece
// is read back in stretches as it is written (see WrittenFileReadBack), so
// that a file cut into one large piece is proved during its copy and not
// after it. At the verdict the stretches' CRCs are combined into each
// piece's, and a piece that is not exactly what its stretches made of it is
// read again whole. From the disk, each piece is instead flushed and read
// back whole once it is closed, after its pages were dropped, so the proof
// reads the device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/output_proof.h"
#include "run/read_back.h"
#include "run/run_host.h"
#include "run/written_read_back.h"
#include "support/file_stamp.h"

namespace partiva {

class PiecesProof : public OutputProof {
 public:
  // buffer_limit: the largest read buffer, as for FilesCrc. cancel: the
  // run's request, after which no closed piece is queued for reading.
  PiecesProof(int32_t buffer_limit, bool from_disk, const CancelFlag& cancel);

  TargetWatch* BeginFile(ReplacementFile& piece) override;
  void BytesWritten(ReplacementFile& piece, int64_t length) override;
  void EndFile(ReplacementFile& piece) override;
  // One proof per piece begun, in order. A piece with no proof from the copy
  // (it was cut short, someone else changed it) is read again whole.
  ChecksumResult Finish(RunSequence& run) override;
  std::vector<ReadBackProof> TakeProofs() override { return std::move(proofs_); }
  void Abandon() override { stretches_.Abandon(); }

 private:
  struct PieceRecord {
    std::string path;    // where it lies until the run names it
    size_t items = 0;    // read-back items queued for the piece
    int64_t queued = 0;  // bytes queued as stretches
    bool unprovable = false;
    bool closed = false;
    FileStamp closed_stamp;  // right after it was closed
  };

  void TakeStretchCount();
  ReadBackResult PieceProofs(ReadBackResult stretches) const;
  ReadBackProof PieceProof(const PieceRecord& record, std::vector<ReadBackProof>::const_iterator items) const;

  const int32_t buffer_limit_;
  const bool from_disk_;
  const CancelFlag& cancel_;
  WrittenFileReadBack stretches_;
  std::vector<PieceRecord> records_;  // one per piece begun
  std::vector<ReadBackProof> proofs_;
};

}  // namespace partiva
