#include "verify/verify_set.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "par2/par2_listing.h"
#include "par2/par2_set_check.h"
#include "par2/par2_trust.h"
#include "recovery/set_damage.h"
#include "recovery/set_opening.h"
#include "run/kept_work_text.h"
#include "run/run_guard.h"
#include "run/run_sequence.h"
#include "set/crc_diagnosis.h"
#include "set/listing_check.h"
#include "set/piece_set.h"
#include "support/crc32.h"
#include "support/file_error.h"
#include "support/memory_block.h"
#include "support/path_parts.h"
#include "support/raw_file.h"
#include "support/shown_text.h"

namespace partiva {
namespace {

constexpr char kVerdictSuccess[] = "Set verified: every listed piece is there, with its size and checksum.";

class VerifyRun {
 public:
  VerifyRun(const VerifySettings& settings, RunHost& host, const CancelFlag& cancel_request)
      : settings_(settings), run_(host, cancel_request, "verify") {}

  RunOutcome Execute();

 private:
  void Start();
  bool ResolveSet();
  void FindRecovery();
  void CheckContents();
  void CheckWithRecovery();
  void ReportStripeDamage(const std::vector<std::string>& named);
  std::vector<std::string> RebuildsTheListsContradict() const;
  void ScanPar2();
  void CheckPar2();
  std::optional<uint32_t> ScannedCrc(const SetPiece& piece) const;
  void AdvisePar2Repair(bool recovery_repairs);
  bool Par2Repairs() const;
  std::string RepairFile() const;
  bool Readable(const SetPiece& piece) const;
  std::optional<uint32_t> PieceCrc(const std::string& path);
  void Report(const std::string& text, const std::string& kind, int count = 1) {
    run_.Host().AddToLog(true, text);
    counts_[kind] += count;
  }
  void ReportMissing(const std::vector<PieceRun>& runs);
  void NameBad(std::vector<std::string>& names, const std::string& name);
  std::vector<std::string> InSetOrder(std::vector<std::string> names) const;
  NextStep NextStepOf(bool repairable) const;
  RunOutcome End();
  void ReadProgress(int64_t bytes);

  const VerifySettings& settings_;
  RunSequence run_;
  PieceSet set_;
  MemoryBlock buffer_;
  int64_t buffer_size_ = 0;
  int64_t to_read_ = 0;
  int64_t done_ = 0;
  std::map<std::string, int> counts_;  // problems by kind, for the verdict
  std::vector<std::string> damaged_;   // by name, for the outcome
  std::vector<std::string> missing_;
  RecoveryPieces recovery_;
  std::optional<StripeStore> store_;     // when usable recovery pieces lie beside the set
  std::optional<SetDamage> damage_;      // what reading their stripes found
  std::vector<std::string> par2_files_;  // of the set, as Par2FilesOf finds them
  std::optional<Par2SetCheck> par2_;     // when PAR2 files lie beside the set
};

RunOutcome VerifyRun::Execute() {
  run_.BeginCheck(settings_.file, "Verify");
  // Pieces kept for a resume lie in a hidden folder that no set check sees.
  for (const std::string& line : KeptWorkLines(FolderOfPath(settings_.file))) run_.Host().AddToLog(true, line);
  try {
    if (ResolveSet()) {
      ScanPar2();
      CheckContents();
      CheckPar2();
    }
  } catch (const RunCancelled&) {
    run_.NoteCancel();
  } catch (const std::exception& error) {
    run_.Error(error.what());
  }
  return End();
}

// Finds the set and logs what its lists say is wrong without reading a
// piece; false when there is nothing to check the pieces against.
bool VerifyRun::ResolveSet() {
  OpenedSet opened = OpenSet(settings_.file);
  if (!opened.error.empty()) throw RunError(opened.error);
  set_ = std::move(opened.set);
  ListByPar2(set_);
  recovery_ = std::move(opened.recovery);
  if (!set_.listing_error.empty()) throw RunError(set_.listing_error);
  if (!set_.Listed()) {
    for (const PieceFinding& finding : set_.findings) Report(finding.text, "gap");
    const std::string stem = EscapeControlCharacters(set_.stem);
    throw RunError("no manifest (" + stem + ".info) or SFV file (" + stem +
                   ".sfv) beside the pieces: there is nothing to check them against");
  }
  run_.Host().AddToLog(true, "Checking " + std::to_string(set_.pieces.size()) +
                                 (set_.pieces.size() == 1 ? " piece" : " pieces") + " listed in " +
                                 EscapeControlCharacters(set_.ListNames()));
  const char* kinds[] = {"missing", "short", "long", "extra", "gap", "gap", "not a file", "wrong size"};
  ReportMissing(set_.MissingRuns());
  for (const SetPiece& piece : set_.pieces) {
    if (!piece.found) NameBad(missing_, piece.name);
  }
  for (const PieceFinding& finding : set_.findings) {
    if (finding.fault != PieceFault::Missing) Report(finding.text, kinds[static_cast<int>(finding.fault)]);
  }
  FindRecovery();
  return true;
}

// Missing pieces in runs, each piece counted: a set that lost them all is
// a line, not a line for each.
void VerifyRun::ReportMissing(const std::vector<PieceRun>& runs) {
  const std::vector<std::string> lines = MissingLines(runs);
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t count = i < runs.size() ? runs[i].count : PiecesIn(runs) - PiecesIn({runs.begin(), runs.begin() + i});
    Report(lines[i], "missing", static_cast<int>(count));
  }
}

// The recovery pieces beside the set, when there are any: refused ones are
// named; usable ones are checked too, stripe by stripe. A name past the
// set's own recovery pieces is named and counts for nothing.
void VerifyRun::FindRecovery() {
  for (const RefusedRecoveryPiece& refused : recovery_.refused) {
    if (refused.stray) run_.Host().AddToLog(true, refused.Text());
  }
  if (!recovery_.Usable()) {
    for (const RefusedRecoveryPiece& refused : recovery_.refused) {
      if (!refused.stray) run_.Host().AddToLog(true, refused.Text() + ", so it is not used");
    }
    return;
  }
  run_.Host().AddToLog(true, "Checking " + std::to_string(recovery_.Found()) + " of " +
                                 std::to_string(recovery_.paths.size()) + " recovery pieces too");
  // Refused, the set's own recovery piece is lost to it as if it were damaged.
  for (const RefusedRecoveryPiece& refused : recovery_.refused) {
    if (!refused.stray) {
      Report(refused.Text(), "damaged");
      NameBad(damaged_, refused.name);
    }
  }
  store_.emplace(recovery_);
}

// Only pieces of the right size are read: a piece of the wrong size is
// already known to be wrong, and without an SFV only the whole set's CRC
// can speak, which needs every piece.
void VerifyRun::CheckContents() {
  if (store_) return CheckWithRecovery();
  bool all_readable =
      std::all_of(set_.pieces.begin(), set_.pieces.end(), [&](const SetPiece& piece) { return Readable(piece); });
  if (!set_.HasSfv() && !(set_.manifest && all_readable)) return;
  done_ = 0;
  to_read_ = 0;
  for (const SetPiece& piece : set_.pieces) {
    if (Readable(piece) && !ScannedCrc(piece)) to_read_ += piece.size;
  }
  buffer_size_ = std::clamp<int64_t>(to_read_, 1, settings_.max_buffer_size);
  buffer_ = AllocateBuffer(buffer_size_);
  run_.BeginPhase(RunPhase::kCheckingSet, to_read_);
  std::vector<std::optional<uint32_t>> crcs;
  for (const SetPiece& piece : set_.pieces) {
    if (!Readable(piece)) {
      crcs.emplace_back();
    } else if (const std::optional<uint32_t> scanned = ScannedCrc(piece)) {
      crcs.push_back(scanned);
    } else {
      crcs.push_back(PieceCrc(set_.folder + piece.name));
    }
  }
  for (const CrcFinding& finding : DiagnoseSetCrcs(set_, crcs)) {
    Report(finding.text, finding.fault == CrcFault::Damaged ? "damaged" : "wrong listing");
    if (finding.fault == CrcFault::Damaged) NameBad(damaged_, finding.name);
  }
}

// Every stripe of every piece, data and recovery, read once: the stripes'
// CRCs make each data piece's CRC for the lists' checks, so no piece is read
// twice. Only a piece whose file has another length than the set gives it
// is read again on its own, as the lists see it.
void VerifyRun::CheckWithRecovery() {
  const int64_t data_count = store_->Layout().data_count;
  auto is_data_piece = [&](const SetPiece& piece) { return store_->DataPieceOf(piece.name).has_value(); };
  auto scanned_crc = [&](const SetPiece& piece) -> std::optional<uint32_t> {
    const std::optional<int64_t> data_index = store_->DataPieceOf(piece.name);
    return data_index ? damage_->pieces[static_cast<size_t>(*data_index)].crc : std::nullopt;
  };
  to_read_ = BytesToScan(*store_);
  for (const SetPiece& piece : set_.pieces) {
    if (Readable(piece) && !is_data_piece(piece)) to_read_ += piece.size;
  }
  run_.BeginPhase(RunPhase::kCheckingSet, to_read_);
  ScanHooks hooks{[&](int64_t bytes) { ReadProgress(bytes); }, run_.CancelHook()};
  damage_ = ScanSetDamage(*store_, hooks);
  if (!damage_) throw RunCancelled{};

  std::vector<std::optional<uint32_t>> crcs;
  for (const SetPiece& piece : set_.pieces) {
    std::optional<uint32_t> crc = Readable(piece) ? scanned_crc(piece) : std::nullopt;
    if (Readable(piece) && !crc && !is_data_piece(piece)) {
      if (!buffer_) {
        buffer_size_ = std::clamp<int64_t>(to_read_, 1, settings_.max_buffer_size);
        buffer_ = AllocateBuffer(buffer_size_);
      }
      crc = PieceCrc(set_.folder + piece.name);
    }
    crcs.push_back(crc);
  }
  std::vector<std::string> named;  // pieces the lists' checks name already
  for (const PieceFinding& finding : set_.findings) named.push_back(finding.name);
  bool data_damaged = false;
  for (int64_t d = 0; d < data_count; ++d) data_damaged = data_damaged || damage_->pieces[static_cast<size_t>(d)].Bad();
  for (const CrcFinding& finding : DiagnoseSetCrcs(set_, crcs)) {
    // Without an SFV the lists cannot say which piece is damaged; the
    // stripes can, and their lines below take the place of that one.
    if (finding.fault == CrcFault::Damaged && finding.name.empty() && data_damaged) continue;
    Report(finding.text, finding.fault == CrcFault::Damaged ? "damaged" : "wrong listing");
    if (finding.fault == CrcFault::Damaged) NameBad(damaged_, finding.name);
    named.push_back(finding.name);
  }
  ReportStripeDamage(named);
}

// The bad stripes of the pieces that no list has named: those the lists
// cannot see (the recovery pieces, a data piece without an SFV line) and
// where in a piece the damage lies.
void VerifyRun::ReportStripeDamage(const std::vector<std::string>& named) {
  std::vector<std::string> names;
  std::vector<bool> missing;
  for (int64_t piece = 0; piece < store_->PieceCount(); ++piece) {
    const PieceScan& scan = damage_->pieces[static_cast<size_t>(piece)];
    const std::string name = store_->NameOf(piece);
    names.push_back(name);
    missing.push_back(false);
    if (!scan.Bad() || std::find(named.begin(), named.end(), name) != named.end()) continue;
    if (store_->IsRecovery(piece) && store_->PathOf(piece).empty() && scan.missing) {
      // A refused piece was named with its reason already.
      missing.back() = std::none_of(recovery_.refused.begin(), recovery_.refused.end(),
                                    [&](const RefusedRecoveryPiece& refused) { return refused.name == name; });
    } else if (scan.missing) {
      missing.back() = true;
    } else if (!scan.read_error.empty()) {
      Report(name + ": cannot be read (" + scan.read_error + ")", "unreadable");
    } else {
      Report(name + ": damaged in " + StripeStretchesText(*store_, piece, scan.bad_stripes), "damaged");
      NameBad(damaged_, name);
    }
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (missing[i]) NameBad(missing_, names[i]);
  }
  ReportMissing(RunsOf(names, missing));
}

// A bad data piece is rebuilt to the CRC-32 its stripes have in the
// recovery header; where the lists give it another, a repair would refuse
// what it rebuilds.
std::vector<std::string> VerifyRun::RebuildsTheListsContradict() const {
  std::vector<std::string> faults;
  const RecoveryLayout& layout = store_->Layout();
  for (int64_t piece = 0; piece < layout.data_count; ++piece) {
    if (!damage_->pieces[static_cast<size_t>(piece)].Bad()) continue;
    for (std::string& fault :
         PieceListingFaults(set_, store_->NameOf(piece), "to be rebuilt", layout.DataPieceLength(piece),
                            HeaderPieceCrc(store_->Header(), piece))) {
      faults.push_back(std::move(fault));
    }
  }
  return faults;
}

void VerifyRun::ReadProgress(int64_t bytes) {
  done_ += bytes;
  run_.PhaseProgress(done_);
}

bool VerifyRun::Readable(const SetPiece& piece) const {
  return piece.found && piece.regular && (!piece.listed_size || piece.size == *piece.listed_size);
}

// The CRC-32 of one piece read from the device; nothing (and a line in the
// log) when it cannot be read.
std::optional<uint32_t> VerifyRun::PieceCrc(const std::string& path) {
  try {
    RawFile file = RawFile::OpenForReading(path);
    file.DropCachedPages();
    uint32_t crc_register = kCrcStart;
    while (int64_t got = file.Read(buffer_.get(), buffer_size_)) {
      crc_register = UpdateCrcBlock(buffer_.get(), static_cast<size_t>(got), crc_register);
      ReadProgress(got);
      run_.NoteCancel();
      if (run_.Cancelled()) throw RunCancelled{};
    }
    // What the check read is of no use in memory afterwards.
    file.DropCachedPages();
    file.Close();
    return FinishCrc(crc_register);
  } catch (const FileError& error) {
    Report(EscapeControlCharacters(ExtractFileName(path)) + ": cannot be read (" + error.what() + ")", "unreadable");
    return std::nullopt;
  }
}

// What the damage means for the set, then the verdict and the elapsed
// time, or the error line of what stopped the check: the log ends with the
// verdict, as every run's does.
RunOutcome VerifyRun::End() {
  buffer_.reset();
  std::string verdict = kVerdictSuccess;
  if (!counts_.empty()) {
    verdict = "Set FAILED verification:";
    const char* separator = " ";
    for (const auto& [kind, count] : counts_) {
      verdict += separator + std::to_string(count) + " " + kind;
      separator = ", ";
    }
    verdict += ".";
  }
  bool repairable = false;
  if (run_.CheckVerdictDue()) {
    if (damage_ && damage_->BadPieceCount() > 0) {
      const DamageAssessment assessment = AssessDamage(*store_, *damage_);
      const std::vector<std::string> contradicted = RebuildsTheListsContradict();
      if (assessment.repairable && !contradicted.empty()) {
        for (const std::string& line : contradicted) run_.Host().AddToLog(true, line);
        run_.Host().AddToLog(
            true, "not repairable: " + set_.ListNames() + " contradicts what the recovery pieces would rebuild");
      } else {
        run_.Host().AddToLog(true, DamageText(store_->Layout(), assessment));
        repairable = assessment.repairable;
      }
    }
    if (!counts_.empty()) AdvisePar2Repair(repairable);
  }
  RunOutcome outcome = run_.FinishCheck(counts_.empty(), verdict);
  outcome.repairable = (repairable || Par2Repairs()) && outcome.Reported();
  outcome.damaged = InSetOrder(damaged_);
  outcome.missing = InSetOrder(missing_);
  if (outcome.Reported()) outcome.next_step = NextStepOf(outcome.repairable);
  return outcome;
}

// The set's recovery pieces first, then its PAR2 files' repair command.
NextStep VerifyRun::NextStepOf(bool repairable) const {
  return repairable ? NextStep{NextStep::Kind::kRepair, "", "", 0} : NextStep{};
}

// Whether the set's PAR2 files can rebuild what is wrong with it, as par2
// would judge it: repair then rebuilds it from them.
bool VerifyRun::Par2Repairs() const { return par2_ && par2_->Repairable() && !par2_->findings.empty(); }

// What repair is given: the set's manifest, where it has one, else the file
// that opened the set.
std::string VerifyRun::RepairFile() const { return set_.manifest_path.empty() ? settings_.file : set_.manifest_path; }

void VerifyRun::NameBad(std::vector<std::string>& names, const std::string& name) {
  if (name.empty() || std::find(names.begin(), names.end(), name) != names.end()) return;
  names.push_back(name);
}

// Data pieces in the set's order, then the recovery pieces by their names.
std::vector<std::string> VerifyRun::InSetOrder(std::vector<std::string> names) const {
  auto place = [&](const std::string& name) {
    for (size_t i = 0; i < set_.pieces.size(); ++i) {
      if (set_.pieces[i].name == name) return i;
    }
    return set_.pieces.size();
  };
  std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    const size_t pa = place(a), pb = place(b);
    return pa != pb ? pa < pb : (pa == set_.pieces.size() && a < b);
  });
  return names;
}

// The pieces against the slice checksums of the PAR2 files beside the set,
// whoever made them: where in each piece the damage lies. The lists' own
// checks decide the verdict; the PAR2 files' lines count only where those
// found nothing wrong, and not at all where they contradict what the
// manifest or SFV proves. Where only the PAR2 files list the set, their
// lines are the check.
void VerifyRun::CheckPar2() {
  if (par2_files_.empty()) return;
  run_.Host().AddToLog(true, Par2CheckingLine(par2_files_) + " too");
  if (!par2_) return;
  std::vector<std::optional<uint32_t>> crcs;
  for (const SetPiece& piece : set_.pieces) crcs.push_back(Readable(piece) ? ScannedCrc(piece) : std::nullopt);
  WeighPar2Check(*par2_, set_, std::move(crcs));
  for (const std::string& problem : par2_->problems) run_.Host().AddToLog(true, problem);
  const bool counted = !counts_.empty();
  std::set<std::string> named;  // a piece may have several lines: where its data lies
  for (const Par2PieceFinding& finding : par2_->findings) {
    if (counted || !named.insert(finding.name).second) {
      run_.Host().AddToLog(true, finding.text);
    } else {
      Report(finding.text, "damaged");
      NameBad(damaged_, finding.name);
    }
  }
}

// The PAR2 files' scan reads every piece they describe to its end, from
// the device, and takes its CRC-32 on the way: run before the lists'
// check, it spares that check a read of each piece. Its lines are logged
// after the lists' (CheckPar2), as they always were.
void VerifyRun::ScanPar2() {
  par2_files_ = Par2FilesOf(set_.folder, set_.stem);
  if (par2_files_.empty()) return;
  done_ = 0;
  to_read_ = 0;
  for (const SetPiece& piece : set_.pieces) to_read_ += Readable(piece) ? piece.size : 0;
  run_.BeginPhase(RunPhase::kCheckingPar2, to_read_);
  const Par2CheckHooks hooks{
      .progress = [&](int64_t bytes) { ReadProgress(bytes); },
      .cancelled = run_.CancelHook(),
      .from_device = true,
  };
  par2_ = CheckSetAgainstPar2(set_.folder, set_.stem, hooks);
  run_.NoteCancel();
  if (run_.Cancelled()) throw RunCancelled{};
}

// The CRC-32 of a piece as the PAR2 scan read it whole, where it did and
// found the length the set gives it.
std::optional<uint32_t> VerifyRun::ScannedCrc(const SetPiece& piece) const {
  if (!par2_) return std::nullopt;
  const auto read = par2_->files_read.find(piece.name);
  if (read == par2_->files_read.end() || read->second.length != piece.size) return std::nullopt;
  return read->second.crc;
}

// When the set's own recovery pieces cannot rebuild it, whether its PAR2
// files can, and the command that does it.
void VerifyRun::AdvisePar2Repair(bool recovery_repairs) {
  if (!par2_ || recovery_repairs) return;
  if (auto advice = Par2RepairAdvice(*par2_, set_.folder, RepairFile())) run_.Host().AddToLog(true, *advice);
}

}  // namespace

RunOutcome VerifySet(const VerifySettings& settings, RunHost& host, CancelFlag& cancelled) {
  return GuardRun(host, [&] { return VerifyRun(settings, host, cancelled).Execute(); });
}

}  // namespace partiva
