/*
 * Maps each run phase to the text shown for it and to the unit of its count. The texts are string
 * literals, so the returned views stay valid for the whole program.
 */
#include "run/run_phase.h"

namespace partiva {

std::string_view PhaseName(RunPhase phase) {
  switch (phase) {
    case RunPhase::kStarting:
      return "Starting";
    case RunPhase::kCopying:
      return "Copying";
    case RunPhase::kCheckingPieces:
      return "Checking the pieces";
    case RunPhase::kCheckingPiecesOnDisk:
      return "Checking the pieces on the disk";
    case RunPhase::kCheckingJoinedFile:
      return "Checking the joined file";
    case RunPhase::kCheckingJoinedFileOnDisk:
      return "Checking the joined file on the disk";
    case RunPhase::kMakingRecovery:
      return "Making recovery pieces";
    case RunPhase::kCheckingRecovery:
      return "Checking the recovery pieces";
    case RunPhase::kMakingPar2:
      return "Making PAR2 files";
    case RunPhase::kWaitingForDisk:
      return "Waiting for the disk";
    case RunPhase::kCheckingSet:
      // The same text as kCheckingPiecesOnDisk, so the name alone does not tell a verify's pass
      // from a split's.
      return "Checking the pieces on the disk";
    case RunPhase::kCheckingPar2:
      return "Checking the pieces against the PAR2 files";
    case RunPhase::kRebuilding:
      return "Checking and rebuilding the pieces";
    case RunPhase::kCopyingGoodStripes:
      return "Copying the good stripes";
    case RunPhase::kCheckingRebuilt:
      return "Checking the rebuilt pieces on the disk";
    case RunPhase::kNaming:
      return "Naming the outputs";
  }
  // Reached only by a value outside the enumerators. WhereItStoppedText tests for this empty name
  // before it touches the first letter.
  return "";
}

PhaseUnit UnitOf(RunPhase phase) { return phase == RunPhase::kNaming ? PhaseUnit::kNames : PhaseUnit::kBytes; }

}  // namespace partiva
