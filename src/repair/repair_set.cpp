#include "repair/repair_set.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "recovery/recovery_code.h"
#include "recovery/set_address.h"
#include "recovery/set_damage.h"
#include "recovery/set_opening.h"
#include "recovery/stripe_store.h"
#include "repair/par2_repair.h"
#include "run/disk_wait.h"
#include "run/output_batch.h"
#include "run/run_guard.h"
#include "run/run_sequence.h"
#include "set/listing_check.h"
#include "set/piece_runs.h"
#include "set/piece_set.h"
#include "support/crc32.h"
#include "support/disk_flush.h"
#include "support/file_error.h"
#include "support/file_mode.h"
#include "support/file_stamp.h"
#include "support/path_parts.h"
#include "support/raw_file.h"
#include "support/replace_file.h"
#include "support/set_lock.h"
#include "support/work_folder.h"
#include "support/work_folder_scan.h"

namespace partiva {
namespace {

class RepairRun {
 public:
  RepairRun(const RepairSettings& settings, RunHost& host, const CancelFlag& cancel_request)
      : settings_(settings), run_(host, cancel_request, "repair") {}

  RunOutcome Execute();

 private:
  void FindSet();
  void RepairByRecoveryPieces();
  void RepairByPar2();
  void LockSet(const SetAddress& address);
  void OpenPieces();
  bool RebuildAll();
  bool RebuildStripe(int64_t group, int64_t stripe);
  StripeRead ReadSourceStripe(int64_t piece, int64_t stripe);
  void WriteStripe(int64_t piece, int64_t stripe, const uint8_t* bytes, bool rebuilt);
  ReplacementFile& FixOf(int64_t piece);
  mode_t ModeOfTheSet(int64_t piece) const;
  std::string FinalPath(int64_t piece) const;
  const RecoveryCode& CodeOf(int64_t group);
  void CopyGoodStarts();
  void LogRebuilt();
  bool ProveFixes();
  bool FixesMatchTheLists();
  void CommitFixes();
  void Progress(int64_t bytes);
  void Log(const std::string& text) { run_.Host().AddToLog(true, text); }

  // Raised where the run sees Cancel or a write falls short, so that it stops at once.
  struct Stopped {};

  const RepairSettings& settings_;
  RunSequence run_;
  PieceSet set_;
  RecoveryPieces recovery_;
  std::optional<StripeStore> store_;
  std::vector<std::optional<RawFile>> files_;  // the pieces as found; nothing when missing or unreadable
  std::vector<int64_t> lengths_;               // their files' lengths
  // What stood at each piece's name when the pieces were opened: a rebuilt
  // piece takes the name only from that same file, unchanged.
  std::vector<FileStamp> seen_;
  std::vector<std::optional<mode_t>> modes_;         // the permission bits of the pieces opened
  std::vector<bool> lost_;                           // bad in every stripe, known before reading
  std::map<int64_t, int64_t> first_bad_;             // pieces found damaged: their first bad stripe
  std::map<int64_t, std::vector<int64_t>> rebuilt_;  // stripes rebuilt, by piece
  std::map<int64_t, ReplacementFile> fixes_;         // the pieces being rewritten
  std::map<int64_t, uint32_t> proven_crcs_;          // rebuilt data pieces' CRCs, as read back
  std::optional<WorkFolder> work_;
  std::map<int64_t, RecoveryCode> codes_;   // by group width
  std::vector<uint8_t> buffer_;             // one stripe read
  std::vector<std::vector<uint8_t>> outs_;  // one stripe for each piece rebuilt at a time
  int64_t to_read_ = 0;
  int64_t done_ = 0;
  bool passed_ = false;
  bool par2_only_ = false;  // no usable recovery piece, but PAR2 files beside the set
  std::string verdict_ = "Set NOT repaired: nothing was changed.";
};

RunOutcome RepairRun::Execute() {
  run_.BeginCheck(settings_.file, "Repair");
  try {
    FindSet();
    if (par2_only_) {
      RepairByPar2();
    } else {
      RepairByRecoveryPieces();
    }
  } catch (const Stopped&) {
    run_.NoteCancel();
  } catch (const Par2RepairStopped&) {
    run_.NoteCancel();
  } catch (const RunCancelled&) {
    run_.NoteCancel();
  } catch (const std::exception& error) {
    run_.Error(error.what());
  }
  // Whatever did not take its final name goes with the work folder.
  for (auto& [piece, fix] : fixes_) fix.Discard();
  files_.clear();
  if (work_) work_->Remove();
  return run_.FinishCheck(passed_, verdict_, true);
}

void RepairRun::RepairByRecoveryPieces() {
  OpenPieces();
  if (!RebuildAll()) {
    if (!HasPar2Files(set_)) return;
    // What the recovery pieces could not rebuild, the PAR2 files may.
    for (auto& [piece, fix] : fixes_) fix.Discard();
    fixes_.clear();
    Log("The recovery pieces cannot rebuild the set; its PAR2 files are tried");
    RepairByPar2();
    return;
  }
  if (fixes_.empty()) {
    passed_ = true;
    verdict_ = "Nothing to repair: every stripe of every piece has its checksum.";
    return;
  }
  CopyGoodStarts();
  LogRebuilt();
  if (!ProveFixes()) {
    verdict_ = "Set NOT repaired: a rebuilt piece did not read back as written; nothing was changed.";
  } else if (!FixesMatchTheLists()) {
    verdict_ = "Set NOT repaired: a rebuilt piece does not match " + set_.ListNames() + "; nothing was changed.";
  } else {
    if (!run_.BeginNaming()) throw Stopped{};
    CommitFixes();
    passed_ = true;
    verdict_ = "Set repaired: " + std::to_string(fixes_.size()) + (fixes_.size() == 1 ? " piece" : " pieces") +
               " rebuilt and read back from the disk.";
  }
}

void RepairRun::RepairByPar2() {
  Par2RepairResult result;
  try {
    RepairFromPar2(run_, *work_, set_, result);
  } catch (...) {
    verdict_ = result.verdict;
    throw;
  }
  passed_ = result.passed;
  verdict_ = result.verdict;
}

// The set, its recovery pieces and the header they agree on; a run error
// when there is nothing to repair it from.
void RepairRun::FindSet() {
  SetAddress address = AddressOfSet(settings_.file);
  if (!address.error.empty()) throw RunError(address.error);
  LockSet(address);
  OpenedSet opened = OpenSet(settings_.file);
  if (!opened.error.empty()) throw RunError(opened.error);
  set_ = std::move(opened.set);
  recovery_ = std::move(opened.recovery);
  if (!set_.listing_error.empty()) Log(set_.listing_error + "; the repair goes by the recovery pieces alone");
  for (const RefusedRecoveryPiece& refused : recovery_.refused) {
    if (refused.stray) Log(refused.Text());
  }
  if (!recovery_.Usable()) {
    for (const RefusedRecoveryPiece& refused : recovery_.refused) {
      if (!refused.stray) Log(refused.Text());
    }
    par2_only_ = HasPar2Files(set_);
    if (par2_only_) return;
    throw RunError("no usable recovery piece of '" + set_.stem +
                   "' beside the set: there is nothing to repair it from");
  }
  // A refused piece stands where one of the set's recovery pieces belongs:
  // it is rebuilt like a missing one.
  for (const RefusedRecoveryPiece& refused : recovery_.refused) {
    if (!refused.stray) Log(refused.Text() + ", so it is rebuilt");
  }
  store_.emplace(recovery_);
  const RecoveryLayout& layout = store_->Layout();
  Log("Checking " + std::to_string(layout.data_count) + " pieces and " + std::to_string(layout.TotalRecoveryPieces()) +
      " recovery pieces of " + set_.stem + ", stripe by stripe");
}

// The set's lock, held from before the pieces are looked at until the end:
// no split or other repair of the set changes it under this one. Dead work
// folders of killed runs are cleared first, as every run that writes does.
void RepairRun::LockSet(const SetAddress& address) {
  const std::vector<std::string> inputs = ResolvePieceSet(address.folder, address.stem).Paths();
  for (const std::string& left : RemoveStaleWorkFolders(address.folder, inputs)) Log(left);
  work_ = TakeSetLock(address.folder, address.stem, "repair");
}

// Opens every piece that is there; the others are known to be lost before
// anything is read, so their rebuild is fed by the same reads that check the
// rest.
void RepairRun::OpenPieces() {
  const int64_t count = store_->PieceCount();
  files_.resize(static_cast<size_t>(count));
  lengths_.assign(static_cast<size_t>(count), 0);
  lost_.assign(static_cast<size_t>(count), false);
  seen_.assign(static_cast<size_t>(count), FileStamp{});
  modes_.assign(static_cast<size_t>(count), std::nullopt);
  std::vector<std::string> names;
  std::vector<bool> missing;
  for (int64_t piece = 0; piece < count; ++piece) {
    const std::string path = store_->PathOf(piece);
    names.push_back(store_->NameOf(piece));
    missing.push_back(false);
    seen_[piece] = StampOfName(FinalPath(piece));
    if (!PieceIsThere(path)) {
      lost_[piece] = true;
      missing.back() = !path.empty() || !PieceIsThere(FinalPath(piece));
      continue;
    }
    try {
      RawFile file = RawFile::OpenForReading(path);
      lengths_[piece] = file.Length();
      struct stat info {};
      if (::fstat(file.Handle(), &info) == 0) modes_[piece] = info.st_mode & 0777;
      files_[piece] = std::move(file);
    } catch (const FileError& error) {
      lost_[piece] = true;
      Log(store_->NameOf(piece) + ": cannot be read (" + error.what() + ")");
      continue;
    }
    for (int64_t stripe = 0; stripe < store_->Layout().StripeCount(); ++stripe) {
      to_read_ += store_->StripeLength(piece, stripe);
    }
  }
  for (const std::string& line : MissingLines(RunsOf(names, missing))) Log(line);
  run_.BeginPhase(RunPhase::kRebuilding, to_read_);
  buffer_.resize(static_cast<size_t>(store_->Layout().stripe_size));
}

// Every stripe of every group: false when one cannot be rebuilt (logged).
bool RepairRun::RebuildAll() {
  const RecoveryLayout& layout = store_->Layout();
  for (int64_t group = 0; group < layout.GroupCount(); ++group) {
    for (int64_t stripe = 0; stripe < layout.StripeCount(); ++stripe) {
      if (!RebuildStripe(group, stripe)) return false;
      run_.NoteCancel();
      if (run_.Cancelled()) throw Stopped{};
    }
  }
  return true;
}

// Reads the stripe of every piece of the group that is there, once: each
// read checks the stripe and, while the lost pieces' rebuild can use it,
// feeds that rebuild. Only pieces found bad on the way make the stripe be
// read again, to rebuild them too.
bool RepairRun::RebuildStripe(int64_t group, int64_t stripe) {
  const std::vector<int64_t> pieces = store_->GroupPieces(group);
  const RecoveryCode& code = CodeOf(group);
  const int k = code.DataCount();
  const int m = code.RecoveryCount();
  const int64_t code_length = store_->CodeLength(group, stripe);

  std::vector<int64_t> lost;
  std::vector<int> lost_rows, present_rows;
  for (int row = 0; row < static_cast<int>(pieces.size()); ++row) {
    if (lost_[pieces[row]]) {
      lost.push_back(pieces[row]);
      lost_rows.push_back(row);
    } else if (static_cast<int>(present_rows.size()) < k) {
      present_rows.push_back(row);
    }
  }
  std::optional<std::vector<uint8_t>> tables;
  if (!lost.empty() && static_cast<int>(lost.size()) <= m) tables = code.RebuildTables(present_rows, lost_rows);
  bool streaming = tables.has_value();
  if (outs_.size() < static_cast<size_t>(m)) outs_.resize(static_cast<size_t>(m));
  std::vector<uint8_t*> out_pointers;
  for (size_t i = 0; i < lost.size() && streaming; ++i) {
    outs_[i].assign(static_cast<size_t>(store_->Layout().stripe_size), 0);
    out_pointers.push_back(outs_[i].data());
  }

  std::vector<int64_t> found_bad;
  int place = 0;  // of the next present row
  for (int row = 0; row < static_cast<int>(pieces.size()); ++row) {
    const int64_t piece = pieces[row];
    if (lost_[piece]) continue;
    const bool present = place < static_cast<int>(present_rows.size()) && present_rows[place] == row;
    const StripeRead read = ReadSourceStripe(piece, stripe);
    if (!read.good) {
      found_bad.push_back(piece);
      if (present) streaming = false;
    } else {
      if (streaming && present) {
        code.AddToRebuilt(static_cast<int>(code_length), *tables, static_cast<int>(lost.size()), place, buffer_.data(),
                          out_pointers.data());
      }
      // A piece being rewritten takes its good stripes as they are.
      if (fixes_.contains(piece)) WriteStripe(piece, stripe, buffer_.data(), false);
    }
    if (present) ++place;
  }

  std::vector<int64_t> bad = lost;
  bad.insert(bad.end(), found_bad.begin(), found_bad.end());
  if (static_cast<int>(bad.size()) > m) {
    Log("not repairable: " + UnrepairableStripeText(store_->Layout(), group, stripe, static_cast<int64_t>(bad.size())));
    return false;
  }
  for (int64_t piece : found_bad) first_bad_.emplace(piece, stripe);
  std::vector<int64_t> wanted = bad;
  if (streaming) {
    for (size_t i = 0; i < lost.size(); ++i) WriteStripe(lost[i], stripe, outs_[i].data(), true);
    wanted = found_bad;
  }
  if (wanted.empty()) return true;
  out_pointers.clear();
  for (size_t i = 0; i < wanted.size(); ++i) {
    outs_[i].resize(static_cast<size_t>(store_->Layout().stripe_size));
    out_pointers.push_back(outs_[i].data());
  }
  const int64_t more = store_->Rebuild(stripe, wanted, out_pointers, bad);
  if (more != 0) {
    // A stripe read good a moment ago is bad now: the set changes under the run.
    Log("not repairable: " +
        UnrepairableStripeText(store_->Layout(), group, stripe, static_cast<int64_t>(bad.size()) + more));
    return false;
  }
  for (size_t i = 0; i < wanted.size(); ++i) WriteStripe(wanted[i], stripe, outs_[i].data(), true);
  return true;
}

StripeRead RepairRun::ReadSourceStripe(int64_t piece, int64_t stripe) {
  StripeRead read;
  try {
    read = store_->ReadStripe(piece, stripe, *files_[piece], lengths_[piece], buffer_.data());
  } catch (const FileError& error) {
    Log(store_->NameOf(piece) + ": cannot be read (" + error.what() + ")");
  }
  Progress(store_->StripeLength(piece, stripe));
  return read;
}

void RepairRun::WriteStripe(int64_t piece, int64_t stripe, const uint8_t* bytes, bool rebuilt) {
  const int64_t length = store_->StripeLength(piece, stripe);
  if (length == 0) return;
  if (rebuilt) {
    // The code cannot give wrong bytes from good ones; the check costs little
    // beside a write, and a fault in memory would otherwise be written.
    if (CrcOfBlock(bytes, static_cast<size_t>(length)) != store_->ExpectedCrc(piece, stripe)) {
      throw RunError("stripe " + std::to_string(stripe + 1) + " of " + store_->NameOf(piece) +
                     " was rebuilt with a checksum other than the header's");
    }
    rebuilt_[piece].push_back(stripe);
  }
  ReplacementFile& fix = FixOf(piece);
  if (fix.File().WriteAt(bytes, length, store_->StripeOffset(piece, stripe)) != length) {
    run_.ShortWrite(fix.File().ShortWriteReason());
    throw Stopped{};
  }
}

std::string RepairRun::FinalPath(int64_t piece) const {
  const std::string path = store_->PathOf(piece);
  return path.empty() ? recovery_.folder + store_->NameOf(piece) : path;
}

ReplacementFile& RepairRun::FixOf(int64_t piece) {
  auto found = fixes_.find(piece);
  if (found != fixes_.end()) return found->second;
  ReplacementFile fix = ReplacementFile::Create(FinalPath(piece), *work_);
  fix.ExpectAtFinalPath(seen_[piece]);
  // A set kept private stays private: the new file is no more open than the
  // set's other pieces.
  SetPermissionBits(fix.File(), ModeOfTheSet(piece));
  if (store_->IsRecovery(piece)) {
    RecoveryHeader header = store_->Header();
    header.own_index = piece - store_->Layout().data_count;
    const std::vector<uint8_t> bytes = EncodeRecoveryHeader(header);
    const int64_t length = static_cast<int64_t>(bytes.size());
    if (fix.File().WriteAt(bytes.data(), length, 0) != length) {
      run_.ShortWrite(fix.File().ShortWriteReason());
      throw Stopped{};
    }
  }
  return fixes_.emplace(piece, std::move(fix)).first->second;
}

// The permission bits of the first other piece of the set that could be
// opened; the piece's own when it is the only one; else no limit.
mode_t RepairRun::ModeOfTheSet(int64_t piece) const {
  for (size_t other = 0; other < modes_.size(); ++other) {
    if (static_cast<int64_t>(other) != piece && modes_[other]) return *modes_[other];
  }
  return modes_[piece].value_or(0777);
}

const RecoveryCode& RepairRun::CodeOf(int64_t group) {
  const int64_t width = store_->Layout().DataCountOf(group);
  auto found = codes_.find(width);
  if (found == codes_.end()) {
    found = codes_.emplace(width, RecoveryCode(static_cast<int>(width), store_->Layout().recovery_count)).first;
  }
  return found->second;
}

// A piece found damaged in its stripe s was good before s: those stripes are
// copied into its new file now, checked once more on the way.
void RepairRun::CopyGoodStarts() {
  to_read_ = 0;
  done_ = 0;
  for (const auto& [piece, first_bad] : first_bad_) {
    for (int64_t stripe = 0; stripe < first_bad; ++stripe) to_read_ += store_->StripeLength(piece, stripe);
  }
  if (to_read_ == 0) return;
  run_.BeginPhase(RunPhase::kCopyingGoodStripes, to_read_);
  for (const auto& [piece, first_bad] : first_bad_) {
    for (int64_t stripe = 0; stripe < first_bad; ++stripe) {
      if (!ReadSourceStripe(piece, stripe).good) {
        throw RunError(store_->NameOf(piece) + " changed while it was repaired: stripe " + std::to_string(stripe + 1) +
                       " no longer has its checksum");
      }
      WriteStripe(piece, stripe, buffer_.data(), false);
      run_.NoteCancel();
      if (run_.Cancelled()) throw Stopped{};
    }
  }
}

void RepairRun::LogRebuilt() {
  for (const auto& [piece, fix] : fixes_) {
    const std::string name = store_->NameOf(piece);
    if (lost_[piece]) {
      Log(name + ": rebuilt whole, " + std::to_string(store_->ExpectedFileLength(piece)) + " bytes");
    } else {
      Log(name + ": damaged, rebuilt " + StripeStretchesText(*store_, piece, rebuilt_[piece]) + ", the rest copied");
    }
  }
}

// Reads every rewritten piece back from the disk, under its temporary name,
// against the header's stripe CRCs: a piece takes its final name only once
// it is proven.
bool RepairRun::ProveFixes() {
  std::vector<std::string> paths;
  for (auto& [piece, fix] : fixes_) {
    fix.File().Close();
    paths.push_back(fix.CurrentPath());
  }
  Log("Reading the rebuilt pieces back from the disk");
  WaitForTheDisk(run_, paths);
  DropFromCache(paths);
  run_.NoteCancel();
  if (run_.Cancelled()) throw Stopped{};
  to_read_ = 0;
  done_ = 0;
  for (const auto& [piece, fix] : fixes_) {
    for (int64_t stripe = 0; stripe < store_->Layout().StripeCount(); ++stripe) {
      to_read_ += store_->StripeLength(piece, stripe);
    }
  }
  run_.BeginPhase(RunPhase::kCheckingRebuilt, to_read_);
  ScanHooks hooks{[this](int64_t bytes) { Progress(bytes); }, run_.CancelHook()};
  bool all_good = true;
  for (const auto& [piece, fix] : fixes_) {
    std::optional<PieceScan> scan = ScanPiece(*store_, piece, fix.CurrentPath(), hooks, buffer_);
    if (!scan) throw Stopped{};
    if (scan->crc) proven_crcs_[piece] = *scan->crc;
    if (scan->Bad() || !scan->read_error.empty()) {
      all_good = false;
      run_.CheckFailed(
          {store_->NameOf(piece) + ": read back, " + StripeStretchesText(*store_, piece, scan->bad_stripes) +
           " do not have their checksums" + (scan->read_error.empty() ? "" : " (" + scan->read_error + ")")},
          "Rebuilt pieces do not read back as written");
    }
  }
  return all_good;
}

// The lists outrank the recovery pieces: a rebuilt data piece that the SFV
// or the manifest contradicts never takes its name, whatever the header
// says. (The Source CRC32 holds already: the header's stripe CRCs make it,
// the manifest's is the header's, and every stripe was proven against them.)
bool RepairRun::FixesMatchTheLists() {
  std::vector<std::string> faults;
  for (const auto& [piece, fix] : fixes_) {
    if (store_->IsRecovery(piece)) continue;
    for (std::string& fault : PieceListingFaults(set_, store_->NameOf(piece), "rebuilt",
                                                 store_->ExpectedFileLength(piece), proven_crcs_[piece])) {
      faults.push_back(std::move(fault));
    }
  }
  if (faults.empty()) return true;
  run_.CheckFailed(faults, "Rebuilt pieces do not match " + set_.ListNames());
  return false;
}

// Puts the proven pieces in place together. When one cannot take its name
// (it holds another file than the one the scan saw, or the rename fails),
// the pieces it had replaced go back, so the set is left as it was.
void RepairRun::CommitFixes() {
  OutputBatch batch(run_.Host(), *work_, "repair");
  // The data is on the disk already: the read-back came from there.
  for (auto& [piece, fix] : fixes_) batch.Add(fix);
  try {
    batch.Name();
  } catch (const std::exception&) {
    verdict_ = "Set NOT repaired: the rebuilt pieces could not take their names; the set was left as it was.";
    throw;
  }
}

void RepairRun::Progress(int64_t bytes) {
  done_ += bytes;
  run_.PhaseProgress(done_);
}

}  // namespace

RunOutcome RepairSet(const RepairSettings& settings, RunHost& host, CancelFlag& cancelled) {
  return GuardRun(host, [&] { return RepairRun(settings, host, cancelled).Execute(); });
}

}  // namespace partiva
