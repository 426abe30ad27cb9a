// The room a split will take in its output folder, reckoned before it
// writes a byte: the pieces, the manifest and SFV file, the recovery pieces
// and the PAR2 files, each rounded up to whole blocks. Files of an earlier
// set that the run replaces count for nothing: the output batch keeps them
// (as hard links) until the last name is taken, so their blocks stay in use
// for the whole run.
#pragma once

#include <cstdint>
#include <string>

namespace partiva {

struct SplitSpaceJob {
  int64_t source_size = 0;
  int64_t piece_size = 0;
  int recovery_pieces = 0;  // per group
  int par2_percent = 0;
  bool write_sfv = false;
  size_t stem_length = 0;  // of the source's name, which every output's name begins with
};

// An estimate that errs on the high side by at most a few blocks a file.
int64_t SplitBytesToWrite(const SplitSpaceJob& job);

}  // namespace partiva
