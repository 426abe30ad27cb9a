// The join's proof of its output: the file is read back on a second thread
// as it is written (see WrittenFileReadBack), and at the verdict the
// stretches' CRCs are combined into one per piece; a file that is not
// exactly what its stretches made of it (another writer changed it, a failed
// write left bytes after them) is read again whole. From the disk, the
// output is instead flushed, its pages dropped, and read whole after the copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/output_proof.h"
#include "run/written_read_back.h"
#include "support/file_stamp.h"

namespace partiva {

class JoinedFileProof : public OutputProof {
 public:
  // buffer_limit: the largest read buffer, as for FileCrc.
  JoinedFileProof(int32_t buffer_limit, bool from_disk);

  // The bytes of the piece at path begin at offset of the output: the
  // proofs are given piece by piece.
  void BeginPiece(const std::string& path, int64_t offset);

  // Before BeginFile: the output goes on after the pieces that a resumed
  // run kept and has read again, one proof each, from offset 0 in order.
  void Resume(std::vector<ReadBackProof> kept);

  TargetWatch* BeginFile(ReplacementFile& output) override;
  void BytesWritten(ReplacementFile& output, int64_t length) override;
  void EndFile(ReplacementFile& output) override;
  ChecksumResult Finish(RunSequence& run) override;
  // One proof per piece: where its bytes lie in the output and their CRC.
  std::vector<ReadBackProof> TakeProofs() override { return std::move(spans_); }
  void Abandon() override { stretches_.Abandon(); }

 private:
  ChecksumResult FromReadBack(RunSequence& run);
  ChecksumResult ReadWhole(RunSequence& run, RunPhase phase);

  const int32_t buffer_limit_;
  const bool from_disk_;
  WrittenFileReadBack stretches_;
  std::string path_;     // where the output lies until the run names it
  int64_t written_ = 0;  // bytes written to it
  FileStamp own_stamp_;  // right after it was closed: any later change changes it
  std::vector<ReadBackProof> spans_;
};

}  // namespace partiva
