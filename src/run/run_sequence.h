// The one sequence that every run (split, join, verify, repair) goes
// through: the settings it was given, its header, its named phases (each
// with its own count of bytes and the one Cancel check), then the closing
// sequence in a fixed order: close the outputs, every check of the result,
// the outputs' final names, one verdict line, the elapsed time and, after a
// failure, the error line. Nothing may be named or called SUCCESSFUL before
// every check that could make it wrong has been made; the sequence keeps
// that order in one place, so no run can put a check after its verdict.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/run_host.h"
#include "run/run_phase.h"
#include "run/run_report.h"
#include "support/file_checksum.h"

namespace partiva {

// The phase a run is in and its count of bytes.
struct PhaseCount {
  RunPhase phase = RunPhase::kStarting;
  int64_t done = 0;
  int64_t total = 0;
};

// The host as a run writes to it: every message goes out with its control
// characters escaped, since file names and listing lines are outside text,
// and the byte counts are kept as the phase's count for the outcome.
class ShownTextHost : public RunHost {
 public:
  ShownTextHost(RunHost& host, PhaseCount& count) : host_(host), count_(count) {}
  void AddToLog(bool time_stamp, const std::string& message) override;
  void ClearLog() override { host_.ClearLog(); }
  void SetProgress(int position) override { host_.SetProgress(position); }
  void SetProgressBytes(int64_t done, int64_t total) override;
  void SetCancelEnabled(bool enabled) override { host_.SetCancelEnabled(enabled); }
  void BeginPhase(RunPhase phase, int64_t total) override { host_.BeginPhase(phase, total); }

 private:
  RunHost& host_;
  PhaseCount& count_;
};

class RunSequence {
 public:
  // operation: "split", "join", "verify" or "repair", as the verdict line names it.
  // cancel_request is only read: a run never sets its caller's flag.
  RunSequence(RunHost& host, const CancelFlag& cancel_request, std::string operation);

  RunHost& Host() { return host_; }
  // The caller's stop request, for the copy to poll between its steps.
  const CancelFlag& CancelRequest() const { return cancel_request_; }

  // Begins a phase of total bytes (0: it counts none): the host names it and
  // its bar starts again at 0.
  void BeginPhase(RunPhase phase, int64_t total);
  // The phase's bytes done so far. The host hears of them a few times a
  // second, and when they reach the total.
  void PhaseProgress(int64_t done);
  // For a pass that runs on the run's behalf: its progress and the Cancel check.
  PhaseWatch Watch();

  // A run that ends before its header: the log will show only why (Finish).
  void Refuse(const std::string& message);

  // Clears the log and writes the header, then starts the clock, puts the bar
  // at 0 and enables Cancel.
  void Begin(std::string_view source, std::string_view target, std::string_view mode, int64_t piece_size,
             int64_t buffer_size);
  // The short header of a run that copies nothing (verify).
  void BeginCheck(std::string_view source, std::string_view mode);

  // Whether the copy must stop now: Cancel was pressed or a write fell short.
  bool StopRequested() const { return cancel_request_.load() || reason_ == StopReason::kShortWrite; }
  // The one Cancel check of every phase: latches a Cancel press seen so far,
  // so that the run is cancelled from then on and nothing that follows may
  // name an output or write a report. (A short write stays the reason it
  // stopped.)
  void NoteCancel();
  // Whether the run is cancelled: a Cancel press that NoteCancel latched.
  bool Cancelled() const { return reason_ == StopReason::kCancelled; }
  // At the end of the copy, after NoteCancel: whether Cancel or a short write
  // stopped the run, so that no report follows.
  bool CopyStopped() const { return Cancelled() || reason_ == StopReason::kShortWrite; }
  // The Cancel hook of a pass that stops when the run is cancelled: NoteCancel, then Cancelled.
  std::function<bool()> CancelHook();
  // The outputs are about to take their final names: false, with the run
  // cancelled, when Cancel came first; otherwise Cancel is disabled, since
  // the naming must finish once it has begun.
  bool BeginNaming();

  // An error that stopped the run or a step of its closing sequence. A later
  // error takes the place of an earlier one in the error line; the earlier
  // one is logged at once, so it is not lost.
  void Error(std::string message);
  void ShortWrite(std::string message);
  bool Failed() const { return reason_ != StopReason::kNone; }
  StopReason Reason() const { return reason_; }

  // Writes "Computing target checksum", takes the target checksum, then the
  // two checksums and the two sizes. Gives true when they match; the verdict
  // comes later, from Finish. A Cancel seen while the checksum is taken
  // (the pass may raise RunCancelled) ends the report there, and false.
  bool ReportCopy(uint32_t source_crc, int64_t source_size, int64_t target_size,
                  const std::function<ChecksumResult()>& target_checksum);
  // A check of the result after the copy's own proof did not hold: the lines
  // say why (logged now, before the verdict) and subject names it in the
  // verdict ("Joined file does not match a.info").
  void CheckFailed(const std::vector<std::string>& why, std::string subject);
  // A step after the copy's proof failed with an error (writing a listing,
  // flushing, renaming): the verdict names subject, the error line says why.
  void StepFailed(std::string subject, std::string message);

  // The verdict line (when a report was written), the elapsed time, and the
  // error line of whatever stopped the run; fills in the outcome.
  RunOutcome Finish();
  // A check's own verdict line (verify, repair), then Finish's other lines.
  // After an error the verdict is left out, unless verdict_after_error: a
  // repair's verdict says what an error left of the set.
  RunOutcome FinishCheck(bool passed, const std::string& verdict, bool verdict_after_error = false);
  // Whether FinishCheck will write the verdict line (no cancel or error has
  // stopped the run): what a check concludes is logged just before it, only then.
  bool CheckVerdictDue(bool verdict_after_error = false) const;

  // A line that Finish logs just before the error line: what a run that
  // did not succeed kept, and how to go on from it.
  void NoteBeforeErrorLine(std::string line) { before_error_line_ = std::move(line); }
  // The same for the line that says what the run kept for a resume, which
  // the outcome also carries (kept_for_resume).
  void NoteKeptForResume(std::string line) {
    kept_for_resume_ = line;
    before_error_line_ = std::move(line);
  }

  // Proofs of the read-back for the outcome (the SFV file uses them).
  void KeepProofs(std::vector<ReadBackProof> proofs) { proofs_ = std::move(proofs); }

 private:
  void DisableCancel();
  void LogVerdict();
  void Verdict(const std::string& line);
  void EndLines();
  RunOutcome Outcome(bool succeeded);

  PhaseCount phase_;
  std::chrono::steady_clock::time_point phase_shown_{};  // when the host last heard the count
  ShownTextHost host_;
  const CancelFlag& cancel_request_;
  const std::string operation_;
  std::chrono::steady_clock::time_point start_;
  StopReason reason_ = StopReason::kNone;
  std::optional<std::string> error_;
  bool cancel_enabled_ = false;
  bool reported_ = false;
  bool copy_matched_ = false;
  std::string verdict_;
  std::optional<std::string> failed_subject_;  // the check or step the verdict names
  std::vector<ReadBackProof> proofs_;
  std::optional<std::string> before_error_line_;
  std::string kept_for_resume_;
};

}  // namespace partiva
