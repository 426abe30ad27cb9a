#include "split/pieces_proof.h"

#include "support/crc_combine.h"
#include "support/disk_flush.h"

namespace partiva {

PiecesProof::PiecesProof(int32_t buffer_limit, bool from_disk, const CancelFlag& cancel)
    : buffer_limit_(buffer_limit), from_disk_(from_disk), cancel_(cancel), stretches_(buffer_limit) {}

TargetWatch* PiecesProof::BeginFile(ReplacementFile& piece) {
  records_.emplace_back();
  records_.back().path = piece.CurrentPath();
  if (from_disk_) return nullptr;
  stretches_.Follow(piece.File(), piece.CurrentPath());
  return &stretches_;
}

void PiecesProof::BytesWritten(ReplacementFile& /*piece*/, int64_t /*length*/) {
  // No stretch spans two blocks.
  if (!from_disk_) stretches_.QueueWritten();
}

void PiecesProof::EndFile(ReplacementFile& piece) {
  PieceRecord& record = records_.back();
  // Any change after this one changes the stamp again.
  record.closed_stamp = StampOfPath(piece.CurrentPath());
  record.closed = true;
  if (from_disk_) {
    if (cancel_.load()) return;  // no report will use it
    FlushAndDropFromCache({piece.CurrentPath()});
    stretches_.AddFile(piece.CurrentPath());
    record.items = 1;
    return;
  }
  // A stamp other than our last write's is someone else's change.
  stretches_.NoteCurrentStamp(record.closed_stamp);
  stretches_.QueueWritten();
  TakeStretchCount();
}

void PiecesProof::TakeStretchCount() {
  if (from_disk_ || records_.empty()) return;
  PieceRecord& record = records_.back();
  record.items = stretches_.Items();
  record.queued = stretches_.Queued();
  record.unprovable = stretches_.Unprovable();
}

ChecksumResult PiecesProof::Finish(RunSequence& run) {
  TakeStretchCount();  // a piece the run left unfinished has stretches too
  const RunPhase phase = from_disk_ ? RunPhase::kCheckingPiecesOnDisk : RunPhase::kCheckingPieces;
  run.BeginPhase(phase, stretches_.QueuedBytes());
  ReadBackResult result = PieceProofs(stretches_.Finish(run.Watch()));
  if (!result.ok) return {0, false};
  if (const int64_t again = BytesToConfirm(result); again > 0) {
    if (from_disk_) {
      // A piece that must be read again comes from the device too.
      std::vector<std::string> paths;
      for (const PieceRecord& record : records_) paths.push_back(record.path);
      FlushAndDropFromCache(paths);
    }
    run.BeginPhase(phase, again);
  }
  ChecksumResult target = ConfirmFileProofs(result, buffer_limit_, run.Watch());
  if (target.ok) proofs_ = std::move(result.proofs);
  return target;
}

// One proof per piece from the items read back for it.
ReadBackResult PiecesProof::PieceProofs(ReadBackResult stretches) const {
  ReadBackResult result;
  result.ok = stretches.ok;
  if (!result.ok) return result;
  auto items = stretches.proofs.cbegin();
  for (const PieceRecord& record : records_) {
    result.proofs.push_back(PieceProof(record, items));
    items += static_cast<std::ptrdiff_t>(record.items);
  }
  return result;
}

// The piece's proof from the items read back for it: its stretches
// combined, or the whole piece as read after it was closed.
ReadBackProof PiecesProof::PieceProof(const PieceRecord& record,
                                      std::vector<ReadBackProof>::const_iterator items) const {
  if (from_disk_ && record.items == 1) return *items;  // read after it was closed
  ReadBackProof proof;
  proof.path = record.path;
  // Only a piece whose every byte is in our stretches, each read back after
  // we wrote it, and that nobody else changed is proved by them. A failed
  // write may have left bytes after the last stretch: the size shows it.
  if (from_disk_ || !record.closed || record.unprovable || !record.closed_stamp.exists ||
      record.closed_stamp.size != record.queued) {
    return proof;  // not settled: read again whole
  }
  for (size_t n = 0; n < record.items; ++n, ++items) {
    proof.crc = CombineCrc(proof.crc, items->crc, items->size);
    proof.size += items->size;
  }
  proof.stamp = record.closed_stamp;
  proof.settled = proof.size == record.queued;
  return proof;
}

}  // namespace partiva
