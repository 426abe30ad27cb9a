#include "join/joined_file_proof.h"

#include <atomic>

#include "run/read_back.h"
#include "support/crc_combine.h"
#include "support/disk_flush.h"

namespace partiva {

JoinedFileProof::JoinedFileProof(int32_t buffer_limit, bool from_disk)
    : buffer_limit_(buffer_limit), from_disk_(from_disk), stretches_(buffer_limit) {}

void JoinedFileProof::BeginPiece(const std::string& path, int64_t offset) {
  ReadBackProof span;
  span.path = path;
  span.offset = offset;  // its length is known when the next piece starts
  spans_.push_back(std::move(span));
}

void JoinedFileProof::Resume(std::vector<ReadBackProof> kept) {
  written_ = kept.empty() ? 0 : kept.back().offset + kept.back().size;
  spans_ = std::move(kept);
}

TargetWatch* JoinedFileProof::BeginFile(ReplacementFile& output) {
  path_ = output.CurrentPath();
  // A proof from the disk reads the whole output again after the copy.
  if (from_disk_) return nullptr;
  stretches_.Follow(output.File(), path_, written_);
  return &stretches_;
}

void JoinedFileProof::BytesWritten(ReplacementFile& /*output*/, int64_t length) {
  written_ += length;
  stretches_.QueueWritten();  // no stretch spans two blocks
}

void JoinedFileProof::EndFile(ReplacementFile& output) {
  own_stamp_ = StampOfPath(output.CurrentPath());
  // A stamp other than our last write's is someone else's change.
  stretches_.NoteCurrentStamp(own_stamp_);
}

ChecksumResult JoinedFileProof::Finish(RunSequence& run) {
  if (!from_disk_) return FromReadBack(run);
  stretches_.Abandon();
  FlushAndDropFromCache({path_});
  return ReadWhole(run, RunPhase::kCheckingJoinedFileOnDisk);
}

// The output's CRC from the blocks read back during the copy, combined per
// piece; read again whole when the blocks do not prove it.
ChecksumResult JoinedFileProof::FromReadBack(RunSequence& run) {
  run.BeginPhase(RunPhase::kCheckingJoinedFile, stretches_.QueuedBytes());
  ReadBackResult read_back = stretches_.Finish(run.Watch());
  if (!read_back.ok) return {0, false};
  const FileStamp now = StampOfPath(path_);
  if (stretches_.Unprovable() || stretches_.Queued() != written_ || now != own_stamp_ || now.size != written_) {
    return ReadWhole(run, RunPhase::kCheckingJoinedFile);
  }
  auto block = read_back.proofs.begin();
  for (size_t i = 0; i < spans_.size(); ++i) {
    ReadBackProof& span = spans_[i];
    span.size = (i + 1 < spans_.size() ? spans_[i + 1].offset : written_) - span.offset;
    span.stamp = now;
    span.settled = true;
    for (; block != read_back.proofs.end() && block->offset < span.offset + span.size; ++block) {
      span.crc = CombineCrc(span.crc, block->crc, block->size);
    }
  }
  return {CrcOfSpans(spans_), true};
}

// The whole output read again, as its own count of the phase.
ChecksumResult JoinedFileProof::ReadWhole(RunSequence& run, RunPhase phase) {
  run.BeginPhase(phase, GetFileSize64(path_));
  const PhaseWatch watch = run.Watch();
  std::atomic<bool> stop{false};
  int64_t done = 0;
  ReadBackProof proof;
  const bool read = ReadFileProof(
      path_, buffer_limit_, &stop,
      [&](int64_t bytes) {
        watch.progress(done += bytes);
        if (watch.cancelled()) stop = true;
      },
      proof);
  if (stop) throw RunCancelled{};
  if (!read) return {0, false};
  return {proof.crc, true};
}

}  // namespace partiva
