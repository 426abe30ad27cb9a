// The named phases of a run: each has its own count of bytes (done of to do),
// which the progress line shows under the phase's name, and each looks at
// the one Cancel request of the run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace partiva {

enum class RunPhase {
  kStarting,                  // before the first phase: settings, header, opening the set
  kCopying,                   // the copy (split and join)
  kCheckingPieces,            // the split's read-back of its pieces, from the cache
  kCheckingPiecesOnDisk,      // ...from the disk
  kCheckingJoinedFile,        // the join's read-back of its output, from the cache
  kCheckingJoinedFileOnDisk,  // ...from the disk
  kMakingRecovery,            // the split's recovery pieces
  kCheckingRecovery,          // their read-back
  kMakingPar2,                // the split's PAR2 files, made and read back
  kWaitingForDisk,            // the outputs' flush to the device
  kCheckingSet,               // verify: every piece read from the disk
  kCheckingPar2,              // verify: the pieces against the PAR2 files' slice checksums
  kRebuilding,                // repair: every stripe checked, the bad ones rebuilt
  kCopyingGoodStripes,        // repair: the good start of a damaged piece copied
  kCheckingRebuilt,           // repair: the rebuilt pieces read back from the disk
  kNaming,                    // the outputs take their final names; Cancel is off
};

// The phase as the progress line names it: "Copying", "Checking the pieces
// on the disk".
std::string_view PhaseName(RunPhase phase);

// What a phase's count is of: bytes, or the names its outputs take, which
// the progress line shows as the names still left.
enum class PhaseUnit { kBytes, kNames };
PhaseUnit UnitOf(RunPhase phase);

// What a long pass needs of its run's frame: to say how far it is (bytes of
// the phase done so far) and to see a Cancel. Called on the run's thread.
struct PhaseWatch {
  std::function<void(int64_t done)> progress = [](int64_t) {};
  std::function<bool()> cancelled = [] { return false; };
};

// Raised by a pass that saw Cancel through its PhaseWatch; the run ends
// cancelled. Not a std::exception, so that no handler of errors takes it
// for one.
struct RunCancelled {};

}  // namespace partiva
