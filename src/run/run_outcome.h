// How a run ended, as one typed value: why it stopped, the verdict line it
// logged, the error line's message and the phase it stopped in. The window,
// its notifications and the command line's exit status read this, never the
// log's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run/next_step.h"
#include "run/read_back_proof.h"
#include "run/run_phase.h"

namespace partiva {

// Why a run stopped short of success.
enum class StopReason {
  kNone,         // it did not: the run succeeded
  kCancelled,    // the user's stop request
  kShortWrite,   // a write fell short (the disk or the file-size limit ran out of room)
  kError,        // an error (reading, writing, flushing, naming a file)
  kCheckFailed,  // every step worked, but a check of the result did not hold
};

struct RunOutcome {
  // An outcome that no run has filled in is no success.
  StopReason stop = StopReason::kError;
  std::string verdict;               // the verdict line as logged; empty when none was
  std::optional<std::string> error;  // the message of the error line, if any
  // The phase the run was in when it ended, and that phase's count.
  RunPhase phase = RunPhase::kStarting;
  int64_t phase_done = 0;
  int64_t phase_total = 0;
  bool repairable = false;  // a verify found damage that repair can rebuild (recovery pieces or PAR2 files)
  // Warning lines of a run that still succeeded (files left beside its
  // output that are not its own), as the log shows them.
  std::vector<std::string> warnings;
  // The data pieces a join rebuilt, wholly or in part, by name in the set's
  // order: from the recovery pieces, or from the PAR2 files where it says so
  // (a join takes one or the other, never both).
  std::vector<std::string> rebuilt;
  bool rebuilt_from_par2 = false;
  // The pieces a check found damaged and those it found missing, by name,
  // in the set's order: the window names them instead of counting them.
  std::vector<std::string> damaged;
  std::vector<std::string> missing;
  // What the user can do about the failure, where the run knows.
  NextStep next_step;
  // The line that says what the run kept for a resume and how to go on,
  // as the log shows it; empty when it kept nothing.
  std::string kept_for_resume;
  // What the read-back found, piece by piece, when the run succeeded.
  std::vector<ReadBackProof> read_back;

  bool Succeeded() const { return stop == StopReason::kNone; }
  bool Cancelled() const { return stop == StopReason::kCancelled; }
  // A verdict line was written (a cancelled or refused run writes none).
  bool Reported() const { return !verdict.empty(); }
};

// Where a cancelled run stopped: "Cancelled while copying, at 2.2 GB of
// 3.0 GB" (without the count for a phase that counts no bytes); empty for a
// run that was not cancelled.
std::string WhereItStoppedText(const RunOutcome& outcome, char decimal_separator = '.');

}  // namespace partiva
