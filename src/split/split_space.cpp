#include "split/split_space.h"

#include <vector>

#include "par2/par2_maker.h"
#include "par2/par2_slice_size.h"
#include "par2/par2_volumes.h"
#include "recovery/recovery_layout.h"
#include "run/free_space.h"
#include "set/set_limits.h"

namespace partiva {
namespace {

// The block of the common Linux file systems; a file system with larger
// blocks rounds a little more than this reckons.
constexpr int64_t kBlock = kFileSystemBlock;
// A recovery piece's header without its stripe checksums, and a PAR2
// file's packets of one piece without its slice checksums, with room to spare.
constexpr int64_t kHeaderAllowance = 4096;
constexpr int64_t kPar2PacketsPerPiece = 256;
constexpr int64_t kPar2SliceEntry = 20;    // MD5 and CRC-32 of one slice
constexpr int64_t kPar2RecoveryHead = 68;  // the packet head of one recovery slice

int64_t PiecesBytes(const SplitSpaceJob& job, int64_t count) {
  const int64_t last = job.source_size - (count - 1) * job.piece_size;
  return (count - 1) * RoundedToBlocks(job.piece_size, kBlock) + RoundedToBlocks(last, kBlock);
}

// One line per piece, its name and a checksum or size, and a few lines more.
int64_t ListingBytes(const SplitSpaceJob& job, int64_t count) {
  const int64_t line = static_cast<int64_t>(job.stem_length) + 32;
  const int64_t one = RoundedToBlocks(kHeaderAllowance + count * line, kBlock);
  return job.write_sfv ? 2 * one : one;
}

int64_t RecoveryBytes(const SplitSpaceJob& job) {
  if (job.recovery_pieces <= 0) return 0;
  const RecoveryLayout layout = MakeRecoveryLayout(job.source_size, job.piece_size, job.recovery_pieces);
  const int64_t total = layout.TotalRecoveryPieces();
  const int64_t stripe_crcs = (layout.data_count + total) * layout.StripeCount() * 4;
  int64_t bytes = 0;
  for (int64_t group = 0; group < layout.GroupCount(); ++group) {
    bytes += job.recovery_pieces * RoundedToBlocks(kHeaderAllowance + stripe_crcs + layout.ColumnLength(group), kBlock);
  }
  return bytes;
}

// The index and every volume repeat the packets that describe the pieces;
// the volumes hold the recovery slices besides.
int64_t Par2Bytes(const SplitSpaceJob& job, int64_t count) {
  if (job.par2_percent <= 0) return 0;
  const int64_t slice = ChoosePar2SliceSize(SplitPieceSizes(job.source_size, job.piece_size), job.par2_percent);
  const int recovery = Par2RecoverySliceCount(job.source_size, slice, job.par2_percent);
  const int64_t slices = (job.source_size + slice - 1) / slice + count;
  const int64_t described =
      count * (kPar2PacketsPerPiece + static_cast<int64_t>(job.stem_length)) + slices * kPar2SliceEntry;
  const auto volumes = static_cast<int64_t>(Par2Volumes("x", recovery).size());
  int64_t bytes = (volumes + 1) * RoundedToBlocks(described, kBlock);
  bytes += recovery * (slice + kPar2RecoveryHead) + volumes * kBlock;
  return bytes;
}

}  // namespace

int64_t SplitBytesToWrite(const SplitSpaceJob& job) {
  if (job.source_size <= 0 || job.piece_size <= 0) return ListingBytes(job, 0);
  const int64_t count = SplitPieceCount(job.source_size, job.piece_size);
  return PiecesBytes(job, count) + ListingBytes(job, count) + RecoveryBytes(job) + Par2Bytes(job, count);
}

}  // namespace partiva
