// Repairing a set with recovery pieces where it lies: every piece, data and
// recovery, that is missing or has a stripe that is not what the header
// says is rebuilt from the other pieces of its code group, written under a
// temporary name, read back from the disk and only then put in its place.
// Pieces that are good are not touched.
#pragma once

#include <string>

#include "run/run_host.h"
#include "run/run_report.h"

namespace partiva {

struct RepairSettings {
  std::string file;  // a manifest (.info), an SFV file (.sfv), a piece or a recovery piece
};

// One repair on the caller's thread. The log: a short header, the pieces
// found missing, refused or damaged, what was rebuilt of each, then one
// verdict line and the elapsed time. When some stripe has more bad pieces
// than recovery pieces, it names that stripe and changes nothing. Its passes
// (checking and rebuilding, copying good stripes, reading the rebuilt
// pieces back) are phases of the run that a Cancel ends, changing nothing.
// Succeeded when every piece was good, or every bad one was rebuilt and
// proven; after an error the verdict says what it left. Never throws.
RunOutcome RepairSet(const RepairSettings& settings, RunHost& host, CancelFlag& cancelled);

}  // namespace partiva
