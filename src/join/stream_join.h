// A join into a stream (standard output) that lets no unchecked byte out:
// nothing is written to disk, and every stretch of the set is checked
// against what the set's lists or recovery pieces say of it before it is
// written to the stream.
#pragma once

#include <cstdint>
#include <string>

#include "run/run_host.h"
#include "run/run_report.h"

namespace partiva {

struct StreamJoinSettings {
  std::string source;     // any file of the set: a piece, its manifest, SFV file or a recovery piece
  int output_stream = 1;  // the open stream the joined bytes go to (standard output)
};

// How a stream join checks the bytes before they go out, from the set's
// order of trust.
enum class StreamCheck {
  // Recovery pieces beside the set: the header's CRC-32 and length of each
  // piece held against the lists before the first byte, then each 1 MiB
  // stripe against the header's stripe CRCs, a bad or missing one rebuilt
  // to its CRC first.
  kRecoveryStripes,
  // A manifest: a first pass reads the whole set against it (and its SFV
  // file, if any) and records each 1 MiB stripe's CRC-32; the second pass
  // writes each stripe once it has that CRC again. Nothing goes out when the
  // first pass finds a fault.
  kManifestPass,
  // An SFV file only: each piece read whole against its CRC-32, recording
  // its stripes, and then written stripe by stripe as for a manifest.
  kSfvPieces,
};

// The stretch that every check reads, writes and holds against its CRC.
inline constexpr int64_t kStreamStripeSize = int64_t{1} << 20;

// One join of source's set into settings.output_stream, the log through
// host. A set that nothing can check (loose pieces with no list and no
// usable recovery piece) is refused before anything is written; so is a
// set a join would refuse, and an output stream that is one of the files
// the run reads. A check that fails after bytes went out stops
// the stream there: the run fails and the reader sees it cut short. The
// run succeeds only when every byte that went out was checked and the
// whole stream matches every listing the set has (the original's size and
// CRC-32 where a manifest or recovery header gives them, each piece's SFV
// entry otherwise). Never throws.
RunOutcome JoinToStream(const StreamJoinSettings& settings, RunHost& host, CancelFlag& cancelled);

}  // namespace partiva
