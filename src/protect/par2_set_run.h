// PAR2 files for a set that exists: its pieces are checked against its
// manifest or SFV file in the same pass that makes the PAR2 files, and the
// files take their names beside the set only when the set verified and they
// read back from the disk as written.
#pragma once

#include <string>

#include "run/run_host.h"
#include "run/run_report.h"

namespace partiva {

struct Par2SetSettings {
  std::string file;  // a manifest (.info), an SFV file (.sfv) or any piece
  int percent = 10;  // recovery data as a share of the set's bytes, 1 to 100
  int threads = 0;   // that make the PAR2 files; 0: one on every core the process may run on
};

// One run on the caller's thread. The log: a short header, the lists read,
// what is wrong with the set (then nothing is written), the PAR2 step's
// lines, one verdict line and the elapsed time. Never throws.
RunOutcome WritePar2ForSet(const Par2SetSettings& settings, RunHost& host, CancelFlag& cancelled);

}  // namespace partiva
