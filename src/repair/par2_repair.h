// Repairing a set from the PAR2 files beside it, whoever made them: each
// piece (or recovery piece) that its PAR2 files describe and that is missing,
// of another length or damaged is rebuilt from the recovery slices and the
// slices at hand, wherever the scan found them. A rebuilt piece is written in
// the run's work folder, held against its PAR2 description and the set's
// lists, read back from the disk and only then named. Pieces that are good
// are not touched; a set the PAR2 files cannot make whole is left as it was.
#pragma once

#include <string>

#include "par2/par2_rebuild.h"
#include "run/run_sequence.h"
#include "set/piece_set.h"
#include "support/work_folder.h"

namespace partiva {

// Raised once the run stops for a Cancel or a short write, which the run
// has already been told of.
using Par2RepairStopped = Par2RebuildStopped;

struct Par2RepairResult {
  bool passed = false;  // every bad piece rebuilt, proven and named, or none was bad
  std::string verdict;
};

// Whether PAR2 files of set lie beside it.
bool HasPar2Files(const PieceSet& set);

// The repair on the caller's thread, under the set's lock (work is the lock's
// folder); result holds the verdict as it stands, also when it raises
// Par2RepairStopped, RunError or FileError. Whatever it wrote and did not
// name is removed with work.
void RepairFromPar2(RunSequence& run, WorkFolder& work, const PieceSet& set, Par2RepairResult& result);

}  // namespace partiva
