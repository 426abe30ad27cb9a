/*
 * Runs the making of PAR2 files for an existing set from finding its pieces to the final names.
 * Execute drives three steps in order: resolve the listed pieces, make the PAR2 files in a work
 * folder, and compare the CRCs gathered while reading with the lists. Each step leaves its result
 * in a member for the next, and a step that returns false ends the chain. Only when all three pass
 * are the outputs named; a failure or a stop becomes a logged outcome, and the clean-up follows
 * either way.
 */
#include "protect/par2_set_run.h"

#include <optional>
#include <vector>

#include "par2/par2_earlier_set.h"
#include "par2/par2_step.h"
#include "recovery/set_address.h"
#include "run/output_batch.h"
#include "run/run_guard.h"
#include "run/run_sequence.h"
#include "set/crc_diagnosis.h"
#include "set/piece_set.h"
#include "support/file_mode.h"
#include "support/shown_text.h"

namespace partiva {
namespace {

class Par2SetRun {
 public:
  Par2SetRun(const Par2SetSettings& settings, RunHost& host, const CancelFlag& cancel_request)
      : settings_(settings), run_(host, cancel_request, "PAR2") {}

  RunOutcome Execute();

 private:
  bool ResolveSet();
  bool MakeFiles();
  bool SetVerified();
  void Log(const std::string& text) { run_.Host().AddToLog(true, text); }

  // A reference, so the settings must outlive the run; WritePar2ForSet meets this by running to
  // the end within its own call.
  const Par2SetSettings& settings_;
  RunSequence run_;
  PieceSet set_;
  // Empty until MakeFiles gets that far, as is made_; the clean-up in Execute tests both because a
  // run can end before either exists.
  std::optional<WorkFolder> work_;
  std::optional<Par2Made> made_;
  int64_t to_read_ = 0;
  int64_t done_ = 0;
  // Stands for runs that end by an exception or a stop; the steps that return false replace it
  // with a reason, and success replaces it last.
  std::string verdict_ = "PAR2 files NOT written.";
};

RunOutcome Par2SetRun::Execute() {
  run_.BeginCheck(settings_.file, "PAR2 files");
  bool passed = false;
  try {
    // The order matters: MakeFiles needs the pieces and the byte total from ResolveSet, and
    // SetVerified needs the CRCs that MakeFiles gathered. Nothing has its final name yet when the
    // set turns out to be bad.
    passed = ResolveSet() && MakeFiles() && SetVerified();
    if (passed) {
      // A refusal here takes the same path as a stop during the work, before any output is named.
      if (!run_.BeginNaming()) throw Par2Stopped{};
      OutputBatch batch(run_.Host(), *work_, "PAR2 run");
      for (Par2Output& output : made_->files) batch.Add(output.file);
      batch.Name();
      // Old files are removed only after the new ones have their names, so a failure while naming
      // leaves the earlier ones in place. The new final paths are passed along to tell them apart
      // from stale ones.
      RemoveStalePar2Files(run_.Host(), set_.folder, set_.stem, Par2FinalPaths(*made_));
      verdict_ = "PAR2 files written: " + std::to_string(made_->files.size()) + " files beside " +
                 EscapeControlCharacters(set_.stem) + ", checked against the set and read back from the disk.";
    }
  } catch (const Par2Stopped&) {
    run_.NoteCancel();
    passed = false;
  } catch (const std::exception& error) {
    run_.Error(error.what());
    passed = false;
  }
  if (made_) {
    // Reached on success as well as on failure, and before the work folder is removed.
    for (Par2Output& output : made_->files) output.file.Discard();
  }
  if (work_) work_->Remove();
  return run_.FinishCheck(passed, verdict_);
}

// The set and its lists; false (with what is wrong logged) unless every
// listed piece is there with its listed size.
bool Par2SetRun::ResolveSet() {
  SetAddress address = AddressOfSet(settings_.file);
  if (!address.error.empty()) throw RunError(address.error);
  set_ = ResolvePieceSet(address.folder, address.stem);
  if (!set_.listing_error.empty()) throw RunError(set_.listing_error);
  const std::string stem = EscapeControlCharacters(address.stem);
  if (!set_.Listed()) {
    throw RunError("no manifest (" + stem + ".info) or SFV file (" + stem +
                   ".sfv) beside the pieces: there is nothing to check them against");
  }
  Log("Checking " + std::to_string(set_.pieces.size()) + " pieces listed in " +
      EscapeControlCharacters(set_.ListNames()) + " while their PAR2 files are made");
  for (const PieceFinding& finding : set_.findings) Log(finding.text);
  // Every finding is logged before this return, so the log shows all that is wrong with the set
  // and not just the first problem.
  if (!set_.findings.empty()) {
    verdict_ = "PAR2 files NOT written: the set is not whole; repair it first.";
    return false;
  }
  for (const SetPiece& piece : set_.pieces) to_read_ += piece.size;
  return true;
}

bool Par2SetRun::MakeFiles() {
  std::vector<int64_t> sizes;
  for (const SetPiece& piece : set_.pieces) sizes.push_back(piece.size);
  // Asked before the work folder is made and before any piece is read, so a refusal comes early
  // and leaves nothing to clean up. The names depend on the piece sizes and the percentage, hence
  // the sizes gathered first.
  if (auto refusal = ForeignPar2Refusal(set_.folder, set_.stem, Par2NamesFor(set_.stem, sizes, settings_.percent))) {
    throw RunError(*refusal);
  }
  work_ = WorkFolder::Create(set_.folder, set_.stem);
  Par2Step step{set_.folder, set_.stem, {}, settings_.percent};
  step.threads = settings_.threads;
  for (const SetPiece& piece : set_.pieces) {
    step.pieces.push_back({piece.name, set_.folder + piece.name});
    // As private as the most private piece.
    if (mode_t mode = 0; PermissionBitsOf(set_.folder + piece.name, mode)) step.permission_bits &= mode;
  }
  run_.BeginPhase(RunPhase::kMakingPar2, to_read_);
  Par2Hooks hooks;
  // The hook receives the bytes of one step while the phase wants the running total, so done_ adds
  // them up towards to_read_.
  hooks.progress = [&](int64_t bytes) { run_.PhaseProgress(done_ += bytes); };
  hooks.cancelled = run_.CancelHook();
  made_ = MakeAndProvePar2(step, run_.Host(), *work_, hooks);
  return true;
}

// The pieces' CRC-32s, as the PAR2 pass read them, against the lists.
bool Par2SetRun::SetVerified() {
  // Entry i belongs to piece i of set_.pieces. Files are matched by name and not by position, and
  // a piece without a match keeps an empty entry so that the later ones do not shift.
  std::vector<std::optional<uint32_t>> crcs;
  for (const SetPiece& piece : set_.pieces) {
    std::optional<uint32_t> crc;
    for (const Par2File& file : made_->set.files) {
      if (file.name == piece.name) crc = file.crc;
    }
    crcs.push_back(crc);
  }
  const std::vector<CrcFinding> findings = DiagnoseSetCrcs(set_, crcs);
  for (const CrcFinding& finding : findings) Log(finding.text);
  if (findings.empty()) return true;
  verdict_ = "PAR2 files NOT written: the set did not verify; repair it first.";
  return false;
}

}  // namespace

RunOutcome WritePar2ForSet(const Par2SetSettings& settings, RunHost& host, CancelFlag& cancelled) {
  return GuardRun(host, [&] { return Par2SetRun(settings, host, cancelled).Execute(); });
}

}  // namespace partiva
