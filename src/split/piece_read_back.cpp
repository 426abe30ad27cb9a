#include "split/piece_read_back.h"

#include "support/crc_combine.h"

namespace partiva {

PieceReadBack::PieceReadBack(int32_t buffer_limit, bool whole_pieces)
    : whole_pieces_(whole_pieces), stretches_(buffer_limit) {}

TargetWatch* PieceReadBack::BeginPiece(ReplacementFile& piece) {
  records_.emplace_back();
  if (whole_pieces_) return nullptr;
  stretches_.Follow(piece.File(), piece.CurrentPath());
  return &stretches_;
}

void PieceReadBack::EndOfBlock() {
  if (!whole_pieces_) stretches_.QueueWritten();
}

void PieceReadBack::EndOfWrites(RawFile& piece) {
  if (whole_pieces_) return;
  stretches_.NoteCurrentStamp(piece.Stamp());
  stretches_.QueueWritten();
}

void PieceReadBack::PieceClosed(const std::string& path) {
  TakeStretchCount();
  PieceRecord& record = records_.back();
  record.closed = true;
  // Any change after this one changes the stamp again.
  record.closed_stamp = StampOfPath(path);
}

void PieceReadBack::ReadWholePiece(const std::string& path) {
  stretches_.AddFile(path);
  records_.back().items = 1;
}

void PieceReadBack::TakeStretchCount() {
  if (whole_pieces_ || records_.empty()) return;
  PieceRecord& record = records_.back();
  record.items = stretches_.Items();
  record.queued = stretches_.Queued();
  record.unprovable = stretches_.Unprovable();
}

ReadBackResult PieceReadBack::Finish(const std::vector<std::string>& pieces) {
  TakeStretchCount();  // a piece the run left unfinished has stretches too
  ReadBackResult stretches = stretches_.Finish();
  ReadBackResult result;
  result.ok = stretches.ok;
  if (!result.ok) return result;
  auto items = stretches.proofs.cbegin();
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i < records_.size()) {
      result.proofs.push_back(PieceProof(records_[i], pieces[i], items));
      items += static_cast<std::ptrdiff_t>(records_[i].items);
    } else {
      ReadBackProof unread;
      unread.path = pieces[i];
      result.proofs.push_back(std::move(unread));
    }
  }
  return result;
}

// The piece's proof from the items read back for it: its stretches
// combined, or the whole piece as read after it was closed.
ReadBackProof PieceReadBack::PieceProof(const PieceRecord& record, const std::string& path,
                                        std::vector<ReadBackProof>::const_iterator items) const {
  if (whole_pieces_ && record.items == 1) return *items;  // read after it was closed
  ReadBackProof proof;
  proof.path = path;
  // Only a piece whose every byte is in our stretches, each read back after
  // we wrote it, and that nobody else changed is proved by them. A failed
  // write may have left bytes after the last stretch: the size shows it.
  if (whole_pieces_ || !record.closed || record.unprovable || !record.closed_stamp.exists ||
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
