// The one sequence that every run (split, join, verify) goes through: the
// settings it was given, its header, then the closing sequence in a fixed
// order: close the outputs, every check of the result, the outputs' final
// names, one verdict line, the elapsed time and, after a failure, the error
// line. Nothing may be named or called SUCCESSFUL before every check that
// could make it wrong has been made; the sequence keeps that order in one
// place, so no run can put a check after its verdict.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/run_host.h"
#include "run/run_report.h"
#include "support/file_checksum.h"

namespace partiva {

// The host as a run writes to it: every message goes out with its control
// characters escaped, since file names and listing lines are outside text.
class ShownTextHost : public RunHost {
 public:
  explicit ShownTextHost(RunHost& host) : host_(host) {}
  void AddToLog(bool time_stamp, const std::string& message) override;
  void ClearLog() override { host_.ClearLog(); }
  void SetProgress(int position) override { host_.SetProgress(position); }
  void SetProgressBytes(int64_t done, int64_t total) override { host_.SetProgressBytes(done, total); }
  void SetCancelEnabled(bool enabled) override { host_.SetCancelEnabled(enabled); }

 private:
  RunHost& host_;
};

class RunSequence {
 public:
  // operation: "split", "join" or "verify", as the verdict line names it.
  // cancel_request is only read: a run never sets its caller's flag.
  RunSequence(RunHost& host, const CancelFlag& cancel_request, std::string operation);

  RunHost& Host() { return host_; }
  // The caller's stop request, for the copy to poll between its steps.
  const CancelFlag& CancelRequest() const { return cancel_request_; }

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
  // Latches a Cancel press seen so far; later presses do not change the run.
  // Gives true when the run was stopped by Cancel or a short write, so that
  // no report follows.
  bool EndOfCopy();

  // An error that stopped the run or a step of its closing sequence. A later
  // error takes the place of an earlier one in the error line; the earlier
  // one is logged at once, so it is not lost.
  void Error(std::string message);
  void ShortWrite(std::string message);
  bool Failed() const { return reason_ != StopReason::kNone; }
  StopReason Reason() const { return reason_; }

  // Writes "Computing target checksum", takes the target checksum, then the
  // two checksums and the two sizes. Gives true when they match; the verdict
  // comes later, from Finish.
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
  // Verify's own verdict line, then Finish's other lines.
  RunOutcome FinishCheck(bool passed, const std::string& verdict);

  // Proofs of the read-back for the outcome (the SFV file uses them).
  void KeepProofs(std::vector<ReadBackProof> proofs) { proofs_ = std::move(proofs); }

 private:
  void DisableCancel();
  void LogVerdict();
  void EndLines();
  RunOutcome Outcome(bool succeeded);

  ShownTextHost host_;
  const CancelFlag& cancel_request_;
  const std::string operation_;
  std::chrono::steady_clock::time_point start_;
  StopReason reason_ = StopReason::kNone;
  std::optional<std::string> error_;
  bool cancel_enabled_ = false;
  bool reported_ = false;
  bool copy_matched_ = false;
  std::optional<std::string> failed_subject_;  // the check or step the verdict names
  std::vector<ReadBackProof> proofs_;
};

}  // namespace partiva
