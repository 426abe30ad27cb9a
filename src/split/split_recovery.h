// The recovery pieces of a split, made from its proven pieces while they are
// still in the cache and proven in turn by reading them back; they lie
// under temporary names in the run's work folder, as the pieces do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/read_back_proof.h"
#include "run/run_host.h"
#include "run/run_sequence.h"
#include "support/replace_file.h"
#include "support/work_folder.h"

namespace partiva {

struct SplitRecoveryJob {
  std::string target;  // the output folder, as the split uses it
  std::string source;  // the source's path; its name is the set's
  int64_t source_size = 0;
  int64_t piece_size = 0;
  uint32_t source_crc = 0;
  int32_t recovery_count = 0;  // per code group
  unsigned permission_bits = 0644;
  std::vector<std::string> piece_paths;  // where the data pieces lie now, in order
  std::vector<ReadBackProof> proofs;     // what the copy's proof found in each
};

// Writes and proves the recovery pieces, as two phases of run (making them,
// reading them back); logs one line before and one after. Raises
// std::exception with the reason when a piece cannot be written or does not
// read back as written, or when a data piece no longer holds what its proof
// found; RunCancelled when run's Cancel is seen.
std::vector<ReplacementFile> WriteRecoveryPieces(const SplitRecoveryJob& job, RunSequence& run, WorkFolder& work);

// Removes recovery pieces of the set that an earlier split of Partiva left
// beside it and that this split did not write (numbers above kept), and
// says so: a join would take them for damaged ones of this split.
void RemoveStaleRecoveryPieces(RunHost& host, const std::string& target, const std::string& source, int64_t kept);

}  // namespace partiva
