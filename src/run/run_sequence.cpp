/*
 * Carries a run's state from its header to its RunOutcome. Begin or BeginCheck starts the clock,
 * phases report through PhaseProgress or Watch, and NoteCancel turns the caller's flag into a
 * latched stop. Failures gather in reason_, error_ and failed_subject_ until Finish or FinishCheck
 * writes the closing lines and builds the outcome. phase_ is shared with host_, which writes byte
 * counts into it through a reference.
 */
#include "run/run_sequence.h"

#include "support/crc32.h"
#include "support/shown_text.h"

namespace partiva {

namespace {

// The progress line is redrawn a few times a second at most: faster than
// that it cannot be read, and each update costs the window an event.
constexpr std::chrono::milliseconds kPhaseProgressInterval{200};

}  // namespace

void ShownTextHost::AddToLog(bool time_stamp, const std::string& message) {
  host_.AddToLog(time_stamp, EscapeControlCharacters(message));
}

void ShownTextHost::SetProgressBytes(int64_t done, int64_t total) {
  // count_ is the sequence's own phase_, so a pass that reports straight to Host() still updates
  // the count the outcome will carry, without going through PhaseProgress.
  count_.done = done;
  count_.total = total;
  host_.SetProgressBytes(done, total);
}

RunSequence::RunSequence(RunHost& host, const CancelFlag& cancel_request, std::string operation)
    : host_(host, phase_), cancel_request_(cancel_request), operation_(std::move(operation)) {}

void RunSequence::BeginPhase(RunPhase phase, int64_t total) {
  // Replaces the whole count, so bytes of the last phase cannot show up under this one. A total of
  // 0 also makes WhereItStoppedText leave out the amount.
  phase_ = {phase, 0, total};
  host_.BeginPhase(phase, total);
  // A phase that counts no bytes leaves the bar where the last one left it.
  if (total > 0) {
    host_.SetProgress(0);
    host_.SetProgressBytes(0, total);
  }
  phase_shown_ = std::chrono::steady_clock::now();
}

void RunSequence::PhaseProgress(int64_t done) {
  phase_.done = done;
  const auto now = std::chrono::steady_clock::now();
  // The count above is stored even when the host is not told. Reaching the total skips the time
  // limit, so the bar does not stay short of its end.
  if (done < phase_.total && now - phase_shown_ < kPhaseProgressInterval) return;
  phase_shown_ = now;
  host_.SetProgress(ProgressPosition(done, phase_.total));
  host_.SetProgressBytes(done, phase_.total);
}

PhaseWatch RunSequence::Watch() {
  // Both functions capture this, so the watch must not outlive the sequence.
  return {[this](int64_t done) { PhaseProgress(done); }, [this] { return cancel_request_.load(); }};
}

void RunSequence::Refuse(const std::string& message) {
  host_.ClearLog();
  // Goes to the host directly: before Begin, cancel_enabled_ is still false and DisableCancel
  // would return without telling it.
  host_.SetCancelEnabled(false);
  reason_ = StopReason::kError;
  error_ = message;
}

void RunSequence::Begin(std::string_view source, std::string_view target, std::string_view mode, int64_t piece_size,
                        int64_t buffer_size) {
  LogRunHeader(host_, source, target, mode, piece_size, buffer_size);
  host_.SetProgress(0);
  start_ = std::chrono::steady_clock::now();
  host_.SetCancelEnabled(true);
  cancel_enabled_ = true;
}

void RunSequence::BeginCheck(std::string_view source, std::string_view mode) {
  host_.ClearLog();
  host_.AddToLog(false, BannerLine());
  host_.AddToLog(false, "Mode: " + std::string(mode));
  host_.AddToLog(false, "Source: " + std::string(source));
  host_.AddToLog(false, "");
  host_.SetProgress(0);
  start_ = std::chrono::steady_clock::now();
  host_.SetCancelEnabled(true);
  cancel_enabled_ = true;
}

void RunSequence::DisableCancel() {
  if (!cancel_enabled_) return;
  cancel_enabled_ = false;
  host_.SetCancelEnabled(false);
}

void RunSequence::NoteCancel() {
  // The first cancel or short write is final. A plain error or a failed check can still be
  // overtaken by a cancel.
  if (reason_ == StopReason::kCancelled || reason_ == StopReason::kShortWrite || !cancel_request_.load()) return;
  // The cancel is why the run stopped and has the error line; an error met
  // on the way is logged, not lost.
  if (error_) LogErrorLine(host_, *error_);
  reason_ = StopReason::kCancelled;
  error_ = kCancelledMessage;
}

std::function<bool()> RunSequence::CancelHook() {
  // Asking the hook has an effect: it latches the cancel, and may log an earlier error, before it
  // answers.
  return [this] {
    NoteCancel();
    return Cancelled();
  };
}

bool RunSequence::BeginNaming() {
  // The request is looked at before Cancel is disabled and the phase changes, so a run cancelled
  // here keeps the phase it was in.
  NoteCancel();
  if (Cancelled()) return false;
  DisableCancel();
  BeginPhase(RunPhase::kNaming, 0);
  return true;
}

void RunSequence::Error(std::string message) {
  if (reason_ == StopReason::kCancelled || reason_ == StopReason::kShortWrite) {
    // The stop's own message is the error line; a later error is logged too.
    if (message != *error_) LogErrorLine(host_, message);
    return;
  }
  ReplaceError(host_, error_, std::move(message));
  reason_ = StopReason::kError;
}

void RunSequence::ShortWrite(std::string message) {
  reason_ = StopReason::kShortWrite;
  error_ = std::move(message);
}

bool RunSequence::ReportCopy(uint32_t source_crc, int64_t source_size, int64_t target_size,
                             const std::function<ChecksumResult()>& target_checksum) {
  host_.AddToLog(true, "Computing target checksum");
  ChecksumResult target;
  try {
    target = target_checksum();
  } catch (const RunCancelled&) {
    // The exception only unwinds the pass. The reason and error line come from the caller's flag,
    // which is read here.
    NoteCancel();
    return false;
  }
  NoteCancel();
  // Leaves before reported_ is set, so Finish writes no verdict. The caller gets false for a
  // cancel as for a mismatch, and Cancelled tells them apart.
  if (Cancelled()) return false;
  host_.AddToLog(true, "Source Checksum: " + CrcToHex(source_crc));
  host_.AddToLog(true, "Target Checksum: " + CrcToHex(target.crc));
  host_.AddToLog(true, "Source Size    : " + std::to_string(source_size));
  host_.AddToLog(true, "Target Size    : " + std::to_string(target_size));
  reported_ = true;
  // target.ok is part of the test so that a target that could not be read fails even if its CRC
  // happens to agree. A mismatch does not set reason_; Outcome later turns it into kCheckFailed.
  copy_matched_ = target.ok && target.crc == source_crc && target_size == source_size;
  return copy_matched_;
}

void RunSequence::CheckFailed(const std::vector<std::string>& why, std::string subject) {
  for (const std::string& line : why) host_.AddToLog(true, line);
  // The first failure gives the verdict its subject, and later ones only add log lines. An error
  // or cancel already recorded stays the reason.
  if (!failed_subject_) failed_subject_ = std::move(subject);
  if (reason_ == StopReason::kNone) reason_ = StopReason::kCheckFailed;
}

void RunSequence::StepFailed(std::string subject, std::string message) {
  host_.AddToLog(true, subject + ": " + message);
  if (!failed_subject_) failed_subject_ = std::move(subject);
  // The verdict keeps the first subject while the error line takes the newest message, so after
  // two failed steps they can speak of different steps.
  Error(std::move(message));
}

void RunSequence::LogVerdict() {
  // The order is one of precedence: a copy that does not match outranks a later check or step that
  // failed, and success is left for when nothing else applies.
  if (!copy_matched_) {
    Verdict("Checksums and sizes do not match, " + operation_ + " FAILED!");
  } else if (failed_subject_) {
    Verdict(*failed_subject_ + ", " + operation_ + " FAILED!");
  } else if (reason_ != StopReason::kNone) {
    // An error that no step named; the error line below says what it was.
    Verdict("Checksums and sizes match, but an error stopped the " + operation_ + ", " + operation_ + " FAILED!");
  } else {
    Verdict("Checksums and sizes match, " + operation_ + " SUCCESSFUL!");
  }
}

void RunSequence::Verdict(const std::string& line) {
  host_.AddToLog(true, line);
  verdict_ = line;
}

void RunSequence::EndLines() {
  if (reported_) LogElapsedTime(host_, start_);
  if (before_error_line_) host_.AddToLog(true, *before_error_line_);
  if (error_) LogErrorLine(host_, *error_);
}

RunOutcome RunSequence::Finish() {
  DisableCancel();
  // A cancel after the copy's report ends the run as one during the copy
  // would: no verdict, no elapsed time, only the error line.
  if (reason_ == StopReason::kCancelled) reported_ = false;
  if (reported_) LogVerdict();
  EndLines();
  // A run that ended before ReportCopy is no success, even if no error was recorded.
  return Outcome(reported_ && copy_matched_ && reason_ == StopReason::kNone);
}

RunOutcome RunSequence::FinishCheck(bool passed, const std::string& verdict, bool verdict_after_error) {
  DisableCancel();
  if (!passed && reason_ == StopReason::kNone) reason_ = StopReason::kCheckFailed;
  if (CheckVerdictDue(verdict_after_error)) {
    Verdict(verdict);
    // Set only after the verdict is written, so that EndLines adds the elapsed time. A check
    // stopped by a cancel ends with no such line.
    reported_ = true;
  }
  EndLines();
  return Outcome(passed && reason_ == StopReason::kNone);
}

bool RunSequence::CheckVerdictDue(bool verdict_after_error) const {
  // Only kError holds the verdict back here; a short write or a failed check still gets one.
  const bool error_stopped = reason_ == StopReason::kError && !verdict_after_error;
  return reason_ != StopReason::kCancelled && !error_stopped;
}

RunOutcome RunSequence::Outcome(bool succeeded) {
  RunOutcome outcome;
  // A failure without a recorded reason, such as a copy whose checksums differ, becomes
  // kCheckFailed, so it cannot read as kNone.
  outcome.stop = succeeded ? StopReason::kNone : (reason_ == StopReason::kNone ? StopReason::kCheckFailed : reason_);
  outcome.verdict = verdict_;
  outcome.error = error_;
  outcome.phase = phase_.phase;
  outcome.phase_done = phase_.done;
  outcome.phase_total = phase_.total;
  outcome.kept_for_resume = kept_for_resume_;
  // Moves the proofs out, so a second call would find none.
  if (succeeded) outcome.read_back = std::move(proofs_);
  return outcome;
}

}  // namespace partiva
