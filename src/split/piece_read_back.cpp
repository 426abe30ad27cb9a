#include "split/piece_read_back.h"

#include "support/crc_combine.h"
#include "support/file_error.h"

namespace partiva {
namespace {

// Large enough that queueing costs nothing, small enough that the read-back
// follows the copy closely and finds the data still in the cache.
constexpr int64_t kStretch = 8 * 1024 * 1024;

}  // namespace

PieceReadBack::PieceReadBack(int32_t buffer_limit, bool whole_pieces)
    : whole_pieces_(whole_pieces), read_back_(buffer_limit) {}

void PieceReadBack::BeginPiece(ReplacementFile& piece) {
  PieceRecord& record = records_.emplace_back();
  record.own_stamp = piece.File().Stamp();
  reader_.reset();
  written_ = 0;
  if (whole_pieces_) return;
  try {
    reader_ = std::make_shared<RawFile>(RawFile::OpenForReading(piece.CurrentPath(), piece.FinalPath()));
  } catch (const FileError&) {
    // The piece is then read whole at the verdict, where a failure counts.
    record.unprovable = true;
  }
}

void PieceReadBack::BeforeWrite(RawFile& piece) {
  PieceRecord& record = records_.back();
  if (piece.Stamp() != record.own_stamp) record.unprovable = true;
}

void PieceReadBack::AfterWrite(RawFile& piece, int64_t offset, int64_t length) {
  PieceRecord& record = records_.back();
  record.own_stamp = piece.Stamp();
  // Writes only ever append; any other would leave a hole in the proof.
  if (offset != written_) record.unprovable = true;
  written_ = offset + length;
  if (written_ - record.queued >= kStretch) QueueStretch();
}

void PieceReadBack::EndOfBlock() { QueueStretch(); }

void PieceReadBack::EndOfWrites(RawFile& piece) {
  BeforeWrite(piece);
  QueueStretch();
}

void PieceReadBack::QueueStretch() {
  PieceRecord& record = records_.back();
  if (!reader_ || written_ <= record.queued) return;
  read_back_.AddRegion(reader_, record.queued, written_ - record.queued);
  ++record.items;
  record.queued = written_;
}

void PieceReadBack::PieceInPlace(const std::string& final_path) {
  PieceRecord& record = records_.back();
  reader_.reset();  // the read-back closes it after the piece's last stretch
  record.in_place = true;
  // The rename changed the piece's time of change; any change after this
  // one changes the stamp again.
  record.final_stamp = StampOfPath(final_path);
}

void PieceReadBack::ReadWholePiece(const std::string& final_path) {
  read_back_.AddFile(final_path);
  records_.back().items = 1;
}

ReadBackResult PieceReadBack::Finish(const std::vector<std::string>& pieces) {
  ReadBackResult stretches = read_back_.Finish();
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
  // Only a piece whose every byte is one of our stretches, read back after
  // we wrote it, and that nobody else changed is proved by them. A failed
  // write may have left bytes after the last stretch: the size shows it.
  if (whole_pieces_ || !record.in_place || record.unprovable || record.final_stamp.size != record.queued ||
      !record.final_stamp.exists) {
    return proof;  // not settled: read again whole
  }
  for (size_t n = 0; n < record.items; ++n, ++items) {
    proof.crc = CombineCrc(proof.crc, items->crc, items->size);
    proof.size += items->size;
  }
  proof.stamp = record.final_stamp;
  proof.settled = proof.size == record.queued;
  return proof;
}

}  // namespace partiva
