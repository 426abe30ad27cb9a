#include "join/join_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "join/join_journal.h"
#include "join/joined_file_proof.h"
#include "join/missing_pieces.h"
#include "join/par2_rebuilt_pieces.h"
#include "join/rebuilt_pieces_text.h"
#include "par2/par2_original_check.h"
#include "par2/par2_set_check.h"
#include "par2/par2_trust.h"
#include "recovery/checked_piece_reader.h"
#include "recovery/recovery_original_check.h"
#include "recovery/set_opening.h"
#include "recovery/stripe_store.h"
#include "run/block_pump.h"
#include "run/disk_wait.h"
#include "run/file_sink.h"
#include "run/free_space.h"
#include "run/output_batch.h"
#include "run/output_names_check.h"
#include "run/read_back.h"
#include "run/run_guard.h"
#include "run/run_sequence.h"
#include "run/written_read_back.h"
#include "set/crc_diagnosis.h"
#include "set/listing_check.h"
#include "support/crc32.h"
#include "support/crc_combine.h"
#include "support/disk_flush.h"
#include "support/file_checksum.h"
#include "support/file_error.h"
#include "support/file_mode.h"
#include "support/file_stamp.h"
#include "support/file_time.h"
#include "support/folder_writable.h"
#include "support/memory_block.h"
#include "support/path_parts.h"
#include "support/raw_file.h"
#include "support/replace_file.h"
#include "support/set_lock.h"
#include "support/work_folder.h"
#include "support/work_folder_scan.h"

namespace partiva {
namespace {

constexpr char kNotEnoughFiles[] = "Not enough source files to join!";
constexpr char kShortOutputWriteMessage[] = "Error writing to output file.";

// The piece that writing output_path would destroy, if any: a first piece
// whose name carries no number is its own output name. The same text after
// normalisation or the same file (hard or symbolic links) counts.
std::optional<std::string> PieceOverwrittenBy(const std::string& output_path, const std::vector<std::string>& files) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path output = fs::absolute(output_path, error).lexically_normal();
  bool output_exists = fs::exists(output_path, error);
  for (const std::string& piece : files) {
    if (fs::absolute(piece, error).lexically_normal() == output) return piece;
    if (output_exists && fs::equivalent(output_path, piece, error)) return piece;
  }
  return std::nullopt;
}

// Why the output's path cannot take a file: a folder (or anything but a
// regular file) of that name would be found only after the whole copy.
std::optional<std::string> OutputIsNoFile(const std::string& output_path) {
  struct stat info {};
  if (::lstat(output_path.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) return std::nullopt;
  return "The output file '" + output_path + "' cannot be written: " +
         (S_ISDIR(info.st_mode) ? "a folder of that name is in the way" : "something other than a file has that name");
}

// The set of pieces given without their folder's view of it: its stem.
PieceSet BareSet(const std::vector<std::string>& files) {
  PieceSet set;
  if (!files.empty()) set.stem = PieceSetStem(ExtractFileName(files.front())).value_or("");
  return set;
}

// A set that a split is still writing is not joined: its pieces would be
// those of an earlier split, or of a set not yet whole.
std::optional<std::string> SetBeingWrittenProblem(const std::vector<std::string>& files) {
  if (files.empty()) return std::nullopt;
  const std::optional<std::string> stem = PieceSetStem(ExtractFileName(files.front()));
  if (!stem) return std::nullopt;
  const std::optional<SetWriter> writer = FindSetWriter(FolderOfPath(files.front()), *stem);
  if (!writer) return std::nullopt;
  return SetBusyText(*stem, writer->Text()) + ": join it once that run has ended.";
}

// The first piece that is there but is no regular file (a folder, pipe or
// device), with the reason, or nothing. Such a piece is refused before the
// output is touched; reading a pipe without a writer would never end.
std::optional<std::string> IrregularPiece(const std::vector<std::string>& files) {
  for (const std::string& piece : files) {
    struct stat info {};
    if (::stat(piece.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
      return "cannot join '" + piece + "': " + (S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file");
    }
  }
  return std::nullopt;
}

class JoinRun {
 public:
  JoinRun(const JoinSettings& settings, RunHost& host, const CancelFlag& cancel_request)
      : settings_(settings),
        run_(host, cancel_request, "join"),
        target_(IncludeTrailingSeparator(settings.target)),
        files_(settings.files) {}

  RunOutcome Execute();

 private:
  bool Start();
  bool UseRecoveryPieces();
  bool RecoveryCoversMissingPieces();
  bool OpenOutput();
  void GoOnFromKept();
  RunOutcome Outcome();
  void CopyPiece(size_t index);
  void CopyBlocks(const BlockSource& piece, const std::function<int64_t()>& piece_length, const std::string& piece_name,
                  RawFile* piece_file = nullptr);
  void LogRebuilt(CheckedPieceReader& reader, size_t index);
  ChecksumResult TargetChecksum();
  bool SetAllowsJoin(const PieceSet& set);
  bool PrepareFromPar2(const PieceSet& set);
  std::optional<uint32_t> MendFromPar2();
  bool RebuildFromPar2();
  std::vector<std::string> PieceNames() const;
  void CheckAgainstTheOriginal(const PieceSet* set, uint32_t output_crc);
  PieceSet SetAsRebuilt(const PieceSet& listed) const;
  void CloseAndCheck();
  void CheckAndName(uint32_t source_crc);
  bool EndWithoutOutput(const std::string& message);
  std::vector<std::optional<uint32_t>> CopiedCrcs(const PieceSet& set) const;
  const Par2SetCheck* Par2Check();
  void CheckAgainstPar2();
  void CheckAgainstPar2Rebuild();
  void CheckAgainstOriginalsDescription(const Par2SetCheck& check, std::vector<std::string>& faults);
  bool GiveOriginalTime();
  void AdviseFromPar2();

  const JoinSettings& settings_;
  RunSequence run_;
  const std::string target_;
  // The pieces in join order: the settings' list, or with usable recovery
  // pieces every data piece their header names, found or not.
  std::vector<std::string> files_;
  // The set's recovery pieces, when any can be used: each piece is then read
  // stripe by stripe against their CRCs, and a missing or damaged stretch
  // is rebuilt from the other pieces of its group.
  RecoveryPieces recovery_;
  std::unique_ptr<StripeStore> stripes_;

  MemoryBlock buffer_;
  int64_t buffer_size_ = 0;
  uint32_t crc_register_ = kCrcStart;
  int64_t source_size_ = 0;
  int64_t target_size_ = 0;
  std::string output_path_;
  std::optional<SpaceShortfall> shortfall_;
  std::vector<std::string>
      damaged_;  // pieces the lists prove damaged, in the set's order  // the room the output needs and did not find
  std::string output_name_;
  // Written under a temporary name in the run's own work folder and put in
  // place once every check has held: until then an earlier file of the
  // output's name stays as it was.
  WorkFolder work_;
  ReplacementFile output_;

  // Reads the output back on a second thread as it is written, while the
  // copy goes on; it also sees any write to the output but ours.
  std::unique_ptr<JoinedFileProof> proof_;
  std::unique_ptr<FileSink> output_sink_;  // the output as the copy writes it
  // The CRC-32 and length of each piece as the copy read it, in list order.
  std::vector<uint32_t> piece_crcs_;
  std::vector<int64_t> piece_lengths_;
  // Damaged pieces were rebuilt from the PAR2 files and written over their
  // stretches of the output: the journal's account of them no longer holds.
  bool output_mended_ = false;
  // The pieces rebuilt from the recovery pieces or the PAR2 files, for the outcome.
  std::vector<std::string> rebuilt_;
  bool rebuilt_from_par2_ = false;
  // Pieces are missing beyond what the set's own recovery pieces rebuild.
  bool set_incomplete_ = false;
  // The pieces against the PAR2 files beside the set, read at most once: by
  // the closing checks of a set that only they list, or for the advice
  // after a failure.
  std::optional<Par2SetCheck> par2_;
  bool par2_read_ = false;
  bool output_proved_wrong_ = false;  // by its own read-back, after a copy without error
  // The pieces rebuilt from the PAR2 files where the set lacks them or has
  // them of another length, and the set's own recovery pieces cannot help.
  std::unique_ptr<Par2RebuiltPieces> par2_pieces_;
  std::string par2_problem_;  // why the set could not be joined without them
  // The output kept for a resume, and the journal of what this run copies.
  JoinJournal journal_{settings_, run_};
};

RunOutcome JoinRun::Execute() {
  if (!Start() || !OpenOutput()) {
    par2_pieces_.reset();
    journal_.KeepOrDiscard(false, work_, output_);
    work_.Remove();
    AdviseFromPar2();
    return Outcome();
  }
  try {
    for (size_t index = journal_.KeptPieces().size(); index < files_.size(); ++index) {
      CopyPiece(index);
      if (run_.StopRequested()) break;
    }
  } catch (const std::exception& error) {
    run_.Error(error.what());
  }
  journal_.CopyEnded(output_);
  CloseAndCheck();
  par2_pieces_.reset();  // what a resume keeps is the output alone
  // A join that did not take its name keeps what a resume can use, unless
  // its read-back or the set's lists proved its output wrong.
  journal_.KeepOrDiscard(
      !output_.Committed() && !output_proved_wrong_ && !output_mended_ && run_.Reason() != StopReason::kCheckFailed,
      work_, output_);
  work_.Remove();
  AdviseFromPar2();
  return Outcome();
}

RunOutcome JoinRun::Outcome() {
  RunOutcome outcome = run_.Finish();
  outcome.rebuilt = rebuilt_;
  outcome.rebuilt_from_par2 = rebuilt_from_par2_;
  if (outcome.Succeeded()) return outcome;
  outcome.damaged = damaged_;
  if (settings_.set) {
    for (const SetPiece& piece : settings_.set->pieces) {
      if (!piece.found) outcome.missing.push_back(piece.name);
    }
  }
  if (shortfall_ || outcome.stop == StopReason::kShortWrite) {
    const std::string folder = target_.empty() ? "." : target_;
    std::optional<SpaceShortfall> now = shortfall_ ? shortfall_ : SpaceShortfallIn(folder, source_size_);
    outcome.next_step = {NextStep::Kind::kFreeSpace, "", now ? now->folder : FolderAsShown(folder),
                         now ? now->Missing() : 0};
  }
  return outcome;
}

// Buffer, header and the run's figures; false when the run ends right here.
bool JoinRun::Start() {
  buffer_size_ = settings_.max_buffer_size;
  try {
    buffer_ = AllocateBuffer(buffer_size_);
  } catch (const RunError& error) {
    // No header can show a buffer that does not exist; the log still shows
    // this run only.
    run_.Refuse(error.what());
    return false;
  }
  if (auto problem = FolderTakesNewFiles(target_.empty() ? "." : target_)) {
    // Found before the header, not after the whole set was copied.
    run_.Refuse(*problem);
    return false;
  }
  const auto& files = files_;
  run_.Begin(settings_.source, target_, "Join", files.empty() ? 0 : GetFileSize64(files.front()), buffer_size_);
  if (auto busy = SetBeingWrittenProblem(files)) return EndWithoutOutput(*busy);
  if (UseRecoveryPieces()) {
    if (!RecoveryCoversMissingPieces()) return false;
    source_size_ = recovery_.header->layout.original_size;
    run_.BeginPhase(RunPhase::kCopying, source_size_);
    return true;
  }
  if (settings_.set && !SetAllowsJoin(*settings_.set)) return false;
  if (files.size() < (settings_.set ? settings_.set->FewestPiecesToJoin() : 2)) {
    // The page never offers Join for fewer pieces than the set needs; this
    // is a guard.
    run_.Host().AddToLog(false, kNotEnoughFiles);
    buffer_.reset();
    run_.NoteCancel();
    return false;
  }
  for (const std::string& path : files) {
    const std::optional<int64_t> rebuilt = par2_pieces_ ? par2_pieces_->LengthOf(ExtractFileName(path)) : std::nullopt;
    source_size_ += rebuilt ? *rebuilt : GetFileSize64(path);
  }
  run_.BeginPhase(RunPhase::kCopying, source_size_);
  return true;
}

bool JoinRun::OpenOutput() {
  output_path_ = JoinOutputPath(target_, files_.front());
  output_name_ = ExtractFileName(output_path_);
  if (output_name_.empty()) {
    return EndWithoutOutput("The piece name '" + ExtractFileName(files_.front()) +
                            "' leaves no name for the joined file: rename the pieces.");
  }
  if (auto problem = OutputNameProblem(output_name_, settings_.set ? *settings_.set : BareSet(files_))) {
    return EndWithoutOutput(*problem);
  }
  if (auto problem = IrregularPiece(files_)) return EndWithoutOutput(*problem);
  if (auto piece = PieceOverwrittenBy(output_path_, files_)) {
    return EndWithoutOutput("The output file '" + output_path_ + "' would overwrite the piece '" + *piece +
                            "': choose another output folder.");
  }
  if (auto problem = OutputIsNoFile(output_path_)) return EndWithoutOutput(*problem);
  if (auto problem = NameTakingProblem(output_path_)) return EndWithoutOutput(*problem);
  if (auto refusal = journal_.Decide(target_, output_name_, files_, source_size_)) return EndWithoutOutput(*refusal);
  journal_.Settle();
  // The whole output must fit before its first byte is written (less what
  // a resumed output holds); a file it replaces is kept until the new one
  // has its name, so it frees nothing.
  shortfall_ = SpaceShortfallIn(target_.empty() ? "." : target_,
                                RoundedToBlocks(source_size_ - journal_.RoomHeld(), kFileSystemBlock) +
                                    (par2_pieces_ ? RoundedToBlocks(par2_pieces_->Room(), kFileSystemBlock) : 0));
  if (shortfall_) return EndWithoutOutput("The join " + SpaceShortfallText(*shortfall_));
  for (const std::string& left : RemoveStaleWorkFolders(target_, files_)) run_.Host().AddToLog(true, left);
  try {
    // The output's name is a set of its own in the output folder: a second
    // join or a split of that name waits for this one.
    journal_.Open(output_path_, work_, output_);
  } catch (const std::exception& error) {
    return EndWithoutOutput(error.what());
  }
  if (par2_pieces_ && !RebuildFromPar2()) return false;
  // The joined file is as private as the pieces it is made of.
  mode_t first_piece_mode = 0644;
  for (const std::string& piece : files_) {
    if (PermissionBitsOf(piece, first_piece_mode)) break;  // the first piece there
  }
  SetPermissionBits(output_.File(), first_piece_mode);
  proof_ = std::make_unique<JoinedFileProof>(settings_.max_buffer_size, settings_.from_disk);
  GoOnFromKept();
  output_sink_ = std::make_unique<FileSink>(output_, *proof_, proof_->BeginFile(output_), output_name_,
                                            kShortOutputWriteMessage, target_size_);
  return true;
}

// A resume: the pieces whose stretches of the kept output were read again
// count as copied, each with its proof, and the copy goes on after them.
void JoinRun::GoOnFromKept() {
  const std::vector<JournalPiece>& kept = journal_.KeptPieces();
  if (kept.empty()) return;
  std::vector<ReadBackProof> spans;
  uint32_t crc = 0;
  for (size_t i = 0; i < kept.size() && i < files_.size(); ++i) {
    spans.push_back({files_[i], target_size_, kept[i].length, kept[i].crc, {}, true});
    piece_crcs_.push_back(kept[i].crc);
    piece_lengths_.push_back(kept[i].length);
    crc = CombineCrc(crc, kept[i].crc, kept[i].length);
    target_size_ += kept[i].length;
  }
  proof_->Resume(std::move(spans));
  crc_register_ = ~crc;  // the running register of a CRC-32 that ends in crc
  run_.BeginPhase(RunPhase::kCopying, source_size_);
  run_.PhaseProgress(target_size_);
}

// Names the pieces the set's list leaves out; false, after the error line,
// when the set must not be joined at all.
bool JoinRun::SetAllowsJoin(const PieceSet& set) {
  const std::string list = set.DecidingListName();
  for (const PieceFinding& finding : set.findings) {
    if (finding.fault == PieceFault::Extra) {
      run_.Host().AddToLog(true, "Left out: " + finding.name + " (not listed in " + list + ")");
    }
  }
  if (std::optional<std::string> problem = set.JoinProblem()) {
    set_incomplete_ = set.listing_error.empty();
    if (set_incomplete_ && PrepareFromPar2(set)) {
      par2_problem_ = *problem;
      return true;
    }
    return EndWithoutOutput(*problem);
  }
  return true;
}

// Whether the PAR2 files beside a set that lacks pieces, or has them of
// another length, can rebuild what is wrong; they are read once, and a set
// they cannot make whole gets no advice to repair from them.
bool JoinRun::PrepareFromPar2(const PieceSet& set) {
  par2_read_ = true;
  try {
    par2_pieces_ = Par2RebuiltPieces::Prepare(run_, set);
  } catch (const Par2RebuildStopped&) {
    par2_pieces_.reset();
  } catch (const std::exception& error) {
    run_.Host().AddToLog(true, error.what());
    par2_pieces_.reset();
  }
  run_.NoteCancel();
  if (run_.Cancelled()) par2_pieces_.reset();
  if (!par2_pieces_) return false;
  files_.clear();
  for (const SetPiece& piece : set.pieces) files_.push_back(set.folder + piece.name);
  return true;
}

// A copy that the lists or the PAR2 files prove holds damaged pieces, each of
// its length: where the PAR2 files can rebuild every one of them, they are
// rebuilt into the work folder, proven, written over their stretches of the
// output and read back there. The output's new CRC-32, or nothing (the run
// failed or was cancelled when the PAR2 files could be used but did not
// hold).
std::optional<uint32_t> JoinRun::MendFromPar2() {
  if (!settings_.set || stripes_ || par2_pieces_ || piece_lengths_.size() != files_.size()) return std::nullopt;
  par2_read_ = true;  // what the PAR2 files can do is said here, not advised after the verdict
  std::unique_ptr<Par2RebuiltPieces> pieces;
  std::map<std::string, int64_t> offsets;
  try {
    if (Par2FilesOf(settings_.set->folder, settings_.set->stem).empty()) return std::nullopt;
    // The lines of the PAR2 check say what is damaged; the faults are
    // logged by the verdict when nothing can be mended.
    run_.Host().AddToLog(true,
                         "The copy does not match the set's lists: the damaged pieces are sought with the PAR2 files");
    pieces = Par2RebuiltPieces::Prepare(run_, *settings_.set);
    if (!pieces) return std::nullopt;
    int64_t offset = 0;
    for (size_t i = 0; i < files_.size(); ++i) {
      const std::string name = ExtractFileName(files_[i]);
      if (pieces->Rebuilds(name)) {
        if (pieces->LengthOf(name) != piece_lengths_[i]) return std::nullopt;  // cut pieces are rebuilt before the copy
        offsets[name] = offset;
      }
      offset += piece_lengths_[i];
    }
    for (const std::string& name : damaged_) {
      if (!offsets.contains(name)) return std::nullopt;  // the PAR2 files vouch for what the lists call damaged
    }
    if (!pieces->Rebuild(work_, target_)) return std::nullopt;
    const PhaseWatch watch = run_.Watch();
    std::vector<std::string> unmended =
        pieces->WriteOver(output_.CurrentPath(), output_path_, offsets, watch.cancelled);
    output_mended_ = true;
    if (!unmended.empty()) {
      run_.CheckFailed(unmended, "Joined file could not be mended from the PAR2 files");
      return std::nullopt;
    }
  } catch (const Par2RebuildStopped&) {
    run_.NoteCancel();
    return std::nullopt;
  } catch (const std::exception& error) {
    run_.StepFailed("The joined file could not be mended from the PAR2 files", error.what());
    return std::nullopt;
  }
  uint32_t crc = 0;
  for (size_t i = 0; i < files_.size(); ++i) {
    const std::string name = ExtractFileName(files_[i]);
    if (offsets.contains(name)) {
      piece_crcs_[i] = pieces->CrcOf(name);
      rebuilt_.push_back(name);
      rebuilt_from_par2_ = true;
    }
    crc = CombineCrc(crc, piece_crcs_[i], piece_lengths_[i]);
  }
  run_.KeepProofs({});  // the read-back of the copy no longer describes the file
  run_.Host().AddToLog(true, "The rebuilt pieces were written into the joined file and read back from the disk.");
  par2_pieces_ = std::move(pieces);
  return crc;
}

// The pieces rebuilt from the PAR2 files into the work folder, each proven
// before the copy reads it; false, after the error line, when they cannot be.
bool JoinRun::RebuildFromPar2() {
  try {
    if (par2_pieces_->Rebuild(work_, target_)) {
      for (const std::string& path : files_) {
        if (!par2_pieces_->Rebuilds(ExtractFileName(path))) continue;
        rebuilt_.push_back(ExtractFileName(path));
        rebuilt_from_par2_ = true;
      }
      run_.BeginPhase(RunPhase::kCopying, source_size_);
      return true;
    }
  } catch (const Par2RebuildStopped&) {
    buffer_.reset();
    run_.NoteCancel();
    return false;
  } catch (const std::exception& error) {
    run_.Host().AddToLog(true, error.what());
  }
  if (run_.Failed()) {
    buffer_.reset();
    return false;
  }
  return EndWithoutOutput(par2_problem_);
}

// Whether the join reads the set through its recovery pieces: when usable
// ones lie beside it. The pieces to join are then those their header names.
bool JoinRun::UseRecoveryPieces() {
  if (files_.empty()) return false;
  const PieceSet set = settings_.set ? *settings_.set : ResolveChosenPiece(files_.front());
  if (set.stem.empty()) return false;
  recovery_ = TrustedRecoveryPieces(set);
  for (const RefusedRecoveryPiece& refused : recovery_.refused) {
    run_.Host().AddToLog(true, refused.stray ? refused.Text() : "Recovery piece refused: " + refused.Text());
  }
  if (!recovery_.Usable()) return false;
  stripes_ = std::make_unique<StripeStore>(recovery_);
  files_.clear();
  for (int64_t d = 0; d < recovery_.header->layout.data_count; ++d) files_.push_back(stripes_->PathOf(d));
  const RecoveryLayout& layout = recovery_.header->layout;
  run_.Host().AddToLog(true, "Recovery pieces: " + std::to_string(recovery_.Found()) + " of " +
                                 std::to_string(layout.TotalRecoveryPieces()) + " found; each piece is checked " +
                                 "stripe by stripe and rebuilt where it is missing or damaged.");
  return true;
}

// A set with more pieces missing in a group than the group has recovery
// pieces cannot be rebuilt: found before anything is written, with the
// count of pieces it would need.
bool JoinRun::RecoveryCoversMissingPieces() {
  if (settings_.set && !settings_.set->listing_error.empty()) return EndWithoutOutput(*settings_.set->JoinProblem());
  if (auto problem = MissingPiecesProblem(*stripes_, run_.Host())) {
    set_incomplete_ = true;
    return EndWithoutOutput(*problem);
  }
  return true;
}

// The set as the join read it through the recovery pieces or the pieces
// rebuilt from the PAR2 files: every piece rebuilt there, of its size in the
// set, whatever its file held.
PieceSet JoinRun::SetAsRebuilt(const PieceSet& listed) const {
  PieceSet set = listed;
  for (SetPiece& piece : set.pieces) {
    if (par2_pieces_) {
      if (const std::optional<int64_t> length = par2_pieces_->LengthOf(piece.name)) {
        piece.found = true;
        piece.regular = true;
        piece.size = *length;
      }
      continue;
    }
    const std::optional<int64_t> data_index = stripes_->DataPieceOf(piece.name);
    if (!data_index) continue;
    piece.found = true;
    piece.regular = true;
    piece.size = stripes_->Layout().DataPieceLength(*data_index);
  }
  return set;
}

// The pieces against the PAR2 files beside the set, weighed against what its
// manifest and SFV prove: PAR2 files of another version are set aside.
// Nothing without PAR2 files or once cancelled.
const Par2SetCheck* JoinRun::Par2Check() {
  if (par2_read_) return par2_ ? &*par2_ : nullptr;
  par2_read_ = true;
  const PieceSet& set = *settings_.set;
  const std::vector<std::string> files = Par2FilesOf(set.folder, set.stem);
  if (files.empty()) return nullptr;
  run_.Host().AddToLog(true, Par2CheckingLine(files));
  int64_t total = 0;
  for (const SetPiece& piece : set.pieces) total += piece.found ? std::max<int64_t>(piece.size, 0) : 0;
  run_.BeginPhase(RunPhase::kCheckingPar2, total);
  const PhaseWatch watch = run_.Watch();
  int64_t done = 0;
  Par2CheckHooks hooks{[&](int64_t bytes) { watch.progress(done += bytes); }, [&] { return watch.cancelled(); }};
  par2_ = CheckSetAgainstPar2(set.folder, set.stem, hooks);
  run_.NoteCancel();
  if (run_.Cancelled()) par2_.reset();
  if (!par2_) return nullptr;
  WeighPar2Check(*par2_, set, CopiedCrcs(set));
  return &*par2_;
}

// A set that its listings proved damaged, or that lacks pieces its own
// recovery pieces cannot rebuild, may still be made whole by the PAR2 files
// beside it: the pieces are checked against their slices, and the log says
// what is bad and whether par2 can rebuild it, before the verdict. PAR2
// files that the manifest or SFV prove to be of another version advise
// nothing.
void JoinRun::AdviseFromPar2() {
  if (!settings_.set) return;
  run_.NoteCancel();
  if (run_.Cancelled()) return;
  if (!set_incomplete_ && run_.Reason() != StopReason::kCheckFailed) return;
  const bool logged = par2_read_;  // by the closing checks, as the faults of the verdict
  const Par2SetCheck* check = Par2Check();
  if (!check) return;
  if (!logged) {
    for (const std::string& problem : check->problems) run_.Host().AddToLog(true, problem);
    for (const Par2PieceFinding& finding : check->findings) run_.Host().AddToLog(true, finding.text);
  }
  // Repair is given the set's manifest where it has one, else the piece that opened the set.
  const PieceSet& set = *settings_.set;
  const std::string repair_file =
      !set.manifest_path.empty() || settings_.files.empty() ? set.manifest_path : settings_.files.front();
  if (auto advice = Par2RepairAdvice(*check, set.folder, repair_file)) run_.Host().AddToLog(true, *advice);
}

// Ends a run that has written nothing: the error line alone, no report.
bool JoinRun::EndWithoutOutput(const std::string& message) {
  buffer_.reset();
  run_.Error(message);
  run_.NoteCancel();
  return false;
}

void JoinRun::CopyPiece(size_t index) {
  const std::string& path = files_[index];
  proof_->BeginPiece(path, target_size_);
  const uint32_t crc_before = FinishCrc(crc_register_);
  const int64_t size_before = target_size_;
  if (stripes_) {
    CheckedPieceReader reader(*stripes_, static_cast<int64_t>(index));
    try {
      CopyBlocks([&reader](uint8_t* buffer, int64_t count) { return reader.Read(buffer, count); },
                 [&reader] { return reader.Length(); }, ExtractFileName(path));
    } catch (const RebuildError&) {
      LogRebuilt(reader, index);
      throw;
    }
    LogRebuilt(reader, index);
  } else {
    const std::optional<std::string> rebuilt =
        par2_pieces_ ? par2_pieces_->PathOf(ExtractFileName(path)) : std::nullopt;
    RawFile piece = rebuilt ? RawFile::OpenForReading(*rebuilt, path) : RawFile::OpenForReading(path);
    CopyBlocks([&piece](uint8_t* buffer, int64_t count) { return piece.Read(buffer, count); },
               [&piece] { return piece.Length(); }, ExtractFileName(path), &piece);
    piece.Close();
  }
  // The CRC of this piece alone, taken out of the running one without
  // reading its bytes again: CRC(A+B) = CRC(A) moved past B, xor CRC(B).
  const int64_t length = target_size_ - size_before;
  piece_crcs_.push_back(FinishCrc(crc_register_) ^ CombineCrc(crc_before, 0, length));
  piece_lengths_.push_back(length);
  // A piece cut short by a stop is not whole: a resume copies it again.
  if (!run_.StopRequested() && !run_.Failed()) {
    journal_.PieceCopied(output_, static_cast<int64_t>(index) + 1, length, piece_crcs_.back());
  }
}

// The stretches of a piece that were rebuilt from the recovery pieces.
void JoinRun::LogRebuilt(CheckedPieceReader& reader, size_t index) {
  const auto piece = static_cast<int64_t>(index);
  const std::vector<int64_t> stripes = reader.TakeRebuilt();
  if (stripes.empty()) return;
  rebuilt_.push_back(stripes_->NameOf(piece));
  run_.Host().AddToLog(true, RebuiltStripesLine(*stripes_, piece, stripes));
}

void JoinRun::CopyBlocks(const BlockSource& piece, const std::function<int64_t()>& piece_length,
                         const std::string& piece_name, RawFile* piece_file) {
  PumpPass pass;
  pass.source = piece;
  pass.source_file = piece_file;
  pass.source_name = piece_name;
  // The end test asks for the length each time, so an empty piece gives no
  // Reading line and a piece of whole blocks no empty last read. A read that
  // gives nothing although the length promised more is the end of a piece
  // that shrank under the run.
  pass.next_request = [&](int64_t read_so_far) { return read_so_far < piece_length() ? buffer_size_ : 0; };
  BlockPump pump(run_, buffer_.get(), buffer_size_);
  pump.Pump(pass, *output_sink_, {target_size_, crc_register_, source_size_});
}

// The output's CRC from its proof; a flush that fails ends the report.
ChecksumResult JoinRun::TargetChecksum() {
  try {
    ChecksumResult target = proof_->Finish(run_);
    if (target.ok) run_.KeepProofs(proof_->TakeProofs());
    return target;
  } catch (const FileError& error) {
    run_.Error(error.what());
    return {0, false};
  }
}

// The closing sequence up to the verdict: close the output, prove the copy,
// hold the output against the set's lists, flush it to the device, and only
// then give it its name. Each pass is a phase of the run that a Cancel ends
// like the copy.
void JoinRun::CloseAndCheck() {
  buffer_.reset();
  bool output_closed = true;
  try {
    output_.File().Close();
    proof_->EndFile(output_);
  } catch (const FileError& error) {
    // Data the system could not store may still sit in its cache, where the
    // read-back would find it: no verdict can be trusted now.
    run_.Error(error.what());
    output_closed = false;
  }
  const uint32_t source_crc = FinishCrc(crc_register_);
  run_.NoteCancel();
  if (run_.CopyStopped() || !output_closed) {
    proof_->Abandon();  // no report will use it
    return;
  }
  const bool failed_before = run_.Failed();
  bool matched = run_.ReportCopy(source_crc, source_size_, target_size_, [this] { return TargetChecksum(); });
  // A copy that ran to its end and still does not match holds what no resume should go on from.
  if (!matched && !failed_before) {
    run_.NoteCancel();
    if (!run_.Cancelled()) output_proved_wrong_ = true;
  }
  if (!matched || run_.Failed()) return;
  journal_.Proved();
  CheckAndName(source_crc);
}

// The passes after the copy's proof held.
void JoinRun::CheckAndName(uint32_t source_crc) {
  const PieceSet* listed = settings_.set && settings_.set->ListedByCrcs() ? &*settings_.set : nullptr;
  if (listed || stripes_) {
    CheckAgainstTheOriginal(listed, source_crc);
    if (run_.Failed() || run_.Cancelled()) return;
  }
  if (settings_.set && !listed) {
    CheckAgainstPar2();
    if (run_.Failed()) return;
    run_.NoteCancel();
    if (run_.Cancelled()) return;
  }
  if (!GiveOriginalTime()) return;
  try {
    WaitForTheDisk(run_, {output_path_});  // the output folder's file system, which holds the temporary
  } catch (const FileError& error) {
    run_.StepFailed("The device did not confirm the joined file", error.what());
    return;
  }
  if (!run_.BeginNaming()) return;
  journal_.BeforeNaming();
  try {
    OutputBatch batch(run_.Host(), work_, "join");
    batch.Add(output_);
    batch.Name();
  } catch (const std::exception& error) {
    run_.StepFailed("The joined file could not take its name", error.what());
    return;
  }
}

// Where no manifest or SFV lists the set, its PAR2 files are what the join
// is held against before its verdict: each piece against its description,
// and the joined file against the original's where they describe it. A set
// that the PAR2 files list fails when they cannot be read now.
void JoinRun::CheckAgainstPar2() {
  const PieceSet& set = *settings_.set;
  if (par2_pieces_) {
    CheckAgainstPar2Rebuild();
    return;
  }
  const Par2SetCheck* check = Par2Check();
  run_.NoteCancel();
  if (run_.Cancelled()) return;
  if (!check) {
    if (!set.par2_path.empty()) {
      run_.CheckFailed({ExtractFileName(set.par2_path) + " is gone"}, "Joined file cannot be checked against its list");
    }
    return;
  }
  for (const std::string& problem : check->problems) run_.Host().AddToLog(true, problem);
  const std::string& index = check->index_name;
  std::vector<std::string> faults;
  for (const Par2PieceFinding& finding : check->findings) faults.push_back(finding.text);
  if (!check->usable && !set.par2_path.empty()) faults.push_back("The pieces cannot be checked against " + index);
  if (faults.empty() && check->original) CheckAgainstOriginalsDescription(*check, faults);
  run_.NoteCancel();
  if (run_.Cancelled()) return;
  if (!check->findings.empty() && check->usable) {
    if (MendFromPar2()) {
      CheckAgainstPar2Rebuild();
      return;
    }
    if (run_.Failed() || run_.Cancelled()) return;
  }
  if (!faults.empty()) {
    run_.CheckFailed(faults, "Joined file does not match " + index);
    return;
  }
  if (!check->described.empty()) run_.Host().AddToLog(true, "Every piece matches its description in " + index + ".");
}

// After a rebuild from the PAR2 files, which read every piece against its
// description: the pieces that the copy read are those bytes.
void JoinRun::CheckAgainstPar2Rebuild() {
  const Par2SetCheck& check = par2_pieces_->Check();
  std::vector<std::string> faults = par2_pieces_->ChangedSinceProven(PieceNames(), piece_crcs_);
  if (faults.empty() && check.original) CheckAgainstOriginalsDescription(check, faults);
  run_.NoteCancel();
  if (run_.Cancelled()) return;
  if (!faults.empty()) {
    run_.CheckFailed(faults, "Joined file does not match " + check.index_name);
    return;
  }
  run_.Host().AddToLog(true, "Every piece matches its description in " + check.index_name + ".");
}

std::vector<std::string> JoinRun::PieceNames() const {
  std::vector<std::string> names;
  for (const std::string& path : files_) names.push_back(ExtractFileName(path));
  return names;
}

// The joined file against what the PAR2 files say of the original.
void JoinRun::CheckAgainstOriginalsDescription(const Par2SetCheck& check, std::vector<std::string>& faults) {
  run_.BeginPhase(RunPhase::kCheckingJoinedFile, target_size_);
  const PhaseWatch watch = run_.Watch();
  int64_t done = 0;
  Par2CheckHooks hooks{[&](int64_t bytes) { watch.progress(done += bytes); }, [&] { return watch.cancelled(); }};
  try {
    const std::optional<std::vector<std::string>> found =
        CheckAgainstOriginal(output_.CurrentPath(), output_name_, *check.original, check.index_name, hooks);
    if (!found) return;
    if (found->empty()) {
      run_.Host().AddToLog(true, "Joined file matches the original's length and MD5 in " + check.index_name + ".");
    }
    faults.insert(faults.end(), found->begin(), found->end());
  } catch (const FileError& error) {
    faults.push_back(error.what());
  }
}

// Each piece's CRC-32 as the copy read it, for set.pieces; nothing for a
// piece not copied or rebuilt from the recovery pieces, whose file the copy
// did not read as it is.
std::vector<std::optional<uint32_t>> JoinRun::CopiedCrcs(const PieceSet& set) const {
  std::unordered_map<std::string, uint32_t> copied;
  for (size_t i = 0; i < files_.size() && i < piece_crcs_.size(); ++i) {
    const std::string name = ExtractFileName(files_[i]);
    if (std::find(rebuilt_.begin(), rebuilt_.end(), name) == rebuilt_.end()) copied.emplace(name, piece_crcs_[i]);
  }
  std::vector<std::optional<uint32_t>> crcs;
  for (const SetPiece& piece : set.pieces) {
    auto found = copied.find(piece.name);
    crcs.push_back(found == copied.end() ? std::nullopt : std::optional<uint32_t>(found->second));
  }
  return crcs;
}

// The original's time, when its manifest records it, on the temporary:
// the file under the final name is never one still to be finished. Set
// after the read-back, whose proof would take a changed stamp for another
// writer's, and before the flush that makes it last.
bool JoinRun::GiveOriginalTime() {
  if (!settings_.set || !settings_.set->manifest || !settings_.set->manifest->original_modified) return true;
  try {
    SetModifiedTime(output_.CurrentPath(), output_path_, *settings_.set->manifest->original_modified);
  } catch (const FileError& error) {
    run_.StepFailed("The joined file could not take the original's time", error.what());
    return false;
  }
  return true;
}

// The joined file held against what the set's manifest says of the original
// and the SFV file of each piece; every fault is named before the verdict.
void JoinRun::CheckAgainstTheOriginal(const PieceSet* listed, uint32_t output_crc) {
  std::vector<std::string> faults;
  if (stripes_) {
    faults = RecoveryOriginalFaults(stripes_->Header(), "The joined file", target_size_, output_crc);
    if (!listed) {
      if (faults.empty()) {
        run_.Host().AddToLog(true,
                             "Joined file matches the original's size and CRC-32 as the recovery pieces give them.");
        return;
      }
      run_.CheckFailed(faults, "Joined file does not match the recovery pieces");
      return;
    }
  }
  const PieceSet set = stripes_ || par2_pieces_ ? SetAsRebuilt(*listed) : *listed;
  for (std::string& fault : OriginalListingFaults(set, "The joined file", target_size_, output_crc)) {
    faults.push_back(std::move(fault));
  }
  // Each piece's CRC as the copy read it, by name, against what the lists
  // say of it: a list that the pieces and the other list contradict is the
  // list's fault, not the joined file's.
  std::unordered_map<std::string, uint32_t> copied_crcs;
  for (size_t i = 0; i < files_.size() && i < piece_crcs_.size(); ++i) {
    copied_crcs.emplace(ExtractFileName(files_[i]), piece_crcs_[i]);
  }
  std::vector<std::optional<uint32_t>> crcs;
  for (const SetPiece& piece : set.pieces) {
    auto copied = copied_crcs.find(piece.name);
    crcs.push_back(copied == copied_crcs.end() ? std::nullopt : std::optional<uint32_t>(copied->second));
  }
  std::vector<std::string> notes;
  for (const CrcFinding& finding : DiagnoseSetCrcs(set, crcs)) {
    (finding.fault == CrcFault::Damaged ? faults : notes).push_back(finding.text);
    if (finding.fault == CrcFault::Damaged && !finding.name.empty()) damaged_.push_back(finding.name);
  }
  const std::string lists = set.ListNames();
  if (faults.empty()) {
    for (const std::string& note : notes) run_.Host().AddToLog(true, note);
    run_.Host().AddToLog(true, "Joined file matches " + lists + ", the original's size and checksums.");
    return;
  }
  faults.insert(faults.end(), notes.begin(), notes.end());
  // Held against the lists once more after the mending, which it must pass
  // as any copy does.
  if (const std::optional<uint32_t> mended = MendFromPar2()) {
    damaged_.clear();
    CheckAgainstTheOriginal(listed, *mended);
    return;
  }
  if (run_.Failed() || run_.Cancelled()) return;
  run_.CheckFailed(faults, "Joined file does not match " + lists);
}

}  // namespace

RunOutcome JoinFiles(const JoinSettings& settings, RunHost& host, CancelFlag& cancelled) {
  return GuardRun(host, [&] { return JoinRun(settings, host, cancelled).Execute(); });
}

}  // namespace partiva
