// The PAR2 files of a set as a step of a run: made from its pieces in the
// run's work folder, logged, read back from the disk packet by packet, and
// named only by the run's output batch once every check of the run has held.
// Used by the split (after its copy) and by the run for a set that exists.
#pragma once

#include <string>
#include <vector>

#include "par2/par2_maker.h"
#include "run/run_host.h"
#include "support/work_folder.h"

namespace partiva {

struct Par2Step {
  std::string folder;             // where the pieces take (or have) their names: "" or ending in a separator
  std::string stem;               // the set's name: NAME of NAME.par2
  std::vector<Par2Input> pieces;  // in the set's order
  int percent = 0;                // recovery data as a share of the set's bytes, 1 to 100
  mode_t permission_bits = 0666;  // the pieces': the PAR2 files take no more
  int threads = 0;                // 0: one on every core the process may run on
};

inline constexpr int kMaxPar2Percent = 100;

// The text of a creator packet of this program.
std::string Par2Creator();

// Makes the PAR2 files of step's pieces in work and proves them by reading
// them back from the disk: one line before, one after. Raises Par2Stopped,
// FileError, or std::runtime_error when a file does not read back as written.
Par2Made MakeAndProvePar2(const Par2Step& step, RunHost& host, WorkFolder& work, const Par2Hooks& hooks);

// Removes PAR2 files of stem in folder that this program made earlier and
// that this run did not write (other volume names), and says so: a par2
// client would load them with the new ones.
void RemoveStalePar2Files(RunHost& host, const std::string& folder, const std::string& stem,
                          const std::vector<std::string>& kept_paths);

// The final paths of made's files.
std::vector<std::string> Par2FinalPaths(const Par2Made& made);

}  // namespace partiva
