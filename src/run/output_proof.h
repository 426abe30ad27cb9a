// The proof of what a run wrote: the run tells it of each output file it
// begins, of the bytes of each block it wrote, and of each file's end; at
// the closing sequence Finish reads back what is still to be read and gives
// the checksum of everything, as its own phase of the run. Whether the
// proof reads the cache right behind the writer or the device after a flush
// is the proof's own business, not the run's.
#pragma once

#include <cstdint>
#include <vector>

#include "run/block_copy.h"
#include "run/read_back_proof.h"
#include "run/run_sequence.h"
#include "support/file_checksum.h"
#include "support/replace_file.h"

namespace partiva {

class OutputProof {
 public:
  virtual ~OutputProof() = default;

  // A new output, open for writing and empty: gives the watch for its
  // writes (none when the proof does not follow them).
  virtual TargetWatch* BeginFile(ReplacementFile& file) = 0;
  // A block of the file is complete: length bytes of it were written.
  virtual void BytesWritten(ReplacementFile& file, int64_t length) = 0;
  // The file was closed (its last block is written); it keeps its temporary name.
  virtual void EndFile(ReplacementFile& file) = 0;

  // The checksum of every output, one after the other, as its phase of
  // run: { 0, false } when one cannot be read. Raises RunCancelled when the
  // run's Cancel is seen.
  virtual ChecksumResult Finish(RunSequence& run) = 0;
  // What the proof found, file by file (or stretch by stretch), after Finish.
  virtual std::vector<ReadBackProof> TakeProofs() = 0;
  // Stops at once: no report will use it.
  virtual void Abandon() = 0;
};

}  // namespace partiva
