#include "split/split_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "par2/par2_earlier_set.h"
#include "par2/par2_step.h"
#include "par2/par2_volumes.h"
#include "recovery/recovery_layout.h"
#include "run/block_pump.h"
#include "run/disk_wait.h"
#include "run/file_sink.h"
#include "run/free_space.h"
#include "run/output_batch.h"
#include "run/output_names_check.h"
#include "run/read_back.h"
#include "run/run_guard.h"
#include "run/run_sequence.h"
#include "set/listing_name.h"
#include "set/piece_set.h"
#include "set/recovery_piece_names.h"
#include "set/set_limits.h"
#include "set/sfv_file.h"
#include "split/earlier_set.h"
#include "split/folder_piece_limit.h"
#include "split/piece_naming.h"
#include "split/pieces_proof.h"
#include "split/split_manifest.h"
#include "split/split_recovery.h"
#include "split/split_resume.h"
#include "split/split_space.h"
#include "split/stale_listing.h"
#include "support/crc32.h"
#include "support/crc_combine.h"
#include "support/disk_flush.h"
#include "support/file_checksum.h"
#include "support/file_error.h"
#include "support/file_mode.h"
#include "support/file_stamp.h"
#include "support/folder_writable.h"
#include "support/kept_work_folders.h"
#include "support/path_parts.h"
#include "support/raw_file.h"
#include "support/replace_file.h"
#include "support/resume_journal.h"
#include "support/set_lock.h"
#include "support/shown_text.h"
#include "support/text_file_write.h"
#include "support/utc_time_text.h"
#include "support/work_folder.h"
#include "support/work_folder_scan.h"

namespace partiva {
namespace {

std::optional<std::string> SettingsError(const SplitSettings& settings) {
  if (settings.source.empty()) return "No source file given.";
  if (settings.target.empty()) return "No output folder given.";
  if (!IsValidSplitSize(settings.split_size)) {
    return "Invalid split size: " + std::to_string(settings.split_size) + " bytes. A piece must be 1 to " +
           std::to_string(kMaxPieceSize) + " bytes.";
  }
  if (settings.max_buffer_size <= 0) {
    return "Invalid buffer size: " + std::to_string(settings.max_buffer_size) + " bytes.";
  }
  if (settings.recovery_pieces < 0 || settings.recovery_pieces > kMaxRecoveryPieces) {
    return "Invalid number of recovery pieces: " + std::to_string(settings.recovery_pieces) + ". It must be 0 to " +
           std::to_string(kMaxRecoveryPieces) + ".";
  }
  if (settings.par2_percent < 0 || settings.par2_percent > kMaxPar2Percent) {
    return "Invalid PAR2 share: " + std::to_string(settings.par2_percent) + "%. It must be 0 to " +
           std::to_string(kMaxPar2Percent) + ".";
  }
  return std::nullopt;
}

// Names the set's listings could not carry, or files the folder could not
// name: refused before anything is written, as Partiva itself could not
// verify or join such a set.
std::optional<std::string> NameError(const SplitSettings& settings) {
  // The manifest carries both paths whole, one per line.
  for (const std::string* path : {&settings.source, &settings.target}) {
    if (HasControlCharacters(*path)) {
      return "The path '" + *path + "' holds a control character, which the manifest cannot carry: rename it.";
    }
  }
  const std::string name = ExtractFileName(settings.source);
  if (auto problem = ListingNameProblem(name)) return problem;
  return NameLengthProblem(settings.target, name);
}

// An output folder that cannot take the pieces: found before the header,
// not after a whole piece was copied.
std::optional<std::string> FolderError(const SplitSettings& settings) {
  if (auto problem = FolderTakesNewFiles(settings.target)) return problem;
  const int64_t largest_piece =
      settings.source_stream >= 0 ? settings.split_size : std::min(settings.split_size, GetFileSize64(settings.source));
  return PieceSizeProblemForFolder(settings.target, largest_piece);
}

// Whether name is one that this split may give one of its files. The piece
// count of a stream is known only at its end: then every piece number counts.
bool SplitMayWrite(const SplitSettings& settings, int64_t piece_count, const std::string& name) {
  const std::string stem = ExtractFileName(settings.source);
  if (name == ExtractFileName(ManifestPath(settings.target, settings.source))) return true;
  if (settings.write_sfv && name == ExtractFileName(SfvPath(settings.target, settings.source))) return true;
  if (settings.recovery_pieces > 0 && RecoveryPieceNumber(name, stem) > 0) return true;
  if (settings.par2_percent > 0 && IsPar2FileOf(name, stem)) return true;
  const std::string piece_start = stem + ".";
  if (name.size() != piece_start.size() + 4 || !name.starts_with(piece_start)) return false;
  const std::string digits = name.substr(piece_start.size());
  if (digits.find_first_not_of("0123456789") != std::string::npos) return false;
  const int64_t number = std::stoll(digits);
  return number >= 1 && (piece_count < 0 || number <= piece_count);
}

// A name this split would write that no file can take (a folder stands
// there): refused before the copy, as a stream cannot be read again once
// the naming fails.
std::optional<std::string> OutputNameError(const SplitSettings& settings) {
  const bool stream = settings.source_stream >= 0;
  const int64_t count = stream ? -1 : SplitPieceCount(GetFileSize64(settings.source), settings.split_size);
  const std::string folder = FolderOfPath(PiecePath(settings.target, settings.source, 1));
  return FolderAtAnOutputName(folder, [&](const std::string& name) { return SplitMayWrite(settings, count, name); });
}

class SplitRun {
 public:
  SplitRun(const SplitSettings& settings, RunHost& host, const CancelFlag& cancel_request)
      : settings_(settings), run_(host, cancel_request, "split") {}

  RunOutcome Run();

 private:
  bool OpenSource();
  bool ReadsStream() const { return settings_.source_stream >= 0; }
  // What the log calls the source: its path, or standard input.
  std::string SourceShown() const { return ReadsStream() ? kStandardInputName : settings_.source; }
  int64_t ReadSource(uint8_t* buffer, int64_t count);
  std::string TooManyPiecesMessage() const;
  bool MakeWorkFolder();
  // Resuming: what to do with a kept split, the work folder taken over, the
  // kept pieces read again, the journal of the pieces this run proves.
  bool Resumable() const { return !ReadsStream() && !size_unknown_; }
  std::optional<std::string> KeptWorkRefusal();
  void SettleKeptWork();
  bool TakeWorkFolder();
  bool OpenJournal();
  void GoOnFromKept();
  std::vector<partiva::JournalPiece> ReproveKeptPieces();
  void JournalWholePiece(int64_t number, int64_t start, uint32_t crc_before);
  void JournalPendingPiece() noexcept;
  void JournalProofs();
  void KeepOrDiscard();
  void CopyPieces();
  bool MoreToCopy();
  void BeginPiece(int64_t number);
  void CopyBlocks(const std::string& source_name, const std::string& piece_name);
  std::string ShrunkMessage() const;
  std::string GrewMessage() const;
  void CheckSourceUnchanged();
  std::optional<std::string> ForeignPar2AtAName() const;
  std::optional<std::string> SpaceRefusal();
  void StepFailed(const std::string& subject, const std::exception& raised);
  NextStep FreeSpaceStep(const RunOutcome& outcome) const;
  std::optional<std::string> OutputThatIsTheSource() const;
  void ClosePiece();
  void CloseFiles();
  void CloseAndCheck();
  ChecksumResult ProveOnDisk();
  void CheckAndName(uint32_t source_crc);
  void WriteRecovery(uint32_t source_crc);
  void WritePar2();
  void WriteListings(uint32_t source_crc, uint32_t target_crc);
  bool FlushOutputs();
  void NameOutputs();
  void RemoveStaleFiles();
  void DiscardOutputs();
  void HandleEarlierPieces();
  std::vector<std::string> TemporaryPaths() const;
  // The pieces' folder as their paths give it: "" or ending in a separator.
  std::string PieceFolder() const { return FolderOfPath(PiecePath(settings_.target, settings_.source, 1)); }

  const SplitSettings settings_;  // a copy: edits of the page during the run do not reach it
  RunSequence run_;

  MemoryBlock buffer_;
  int64_t block_size_ = 0;
  int64_t source_size_ = 0;  // measured at the start; the end test and the progress use it
  // A regular file that gives its size as 0 may still hold data (the files
  // of /proc): it is read to its end instead.
  bool size_unknown_ = false;
  // Such a source is read only forward (a pipe cannot seek): the byte that
  // told whether another piece is due waits here for the copy, or -1.
  int held_byte_ = -1;
  mode_t source_mode_ = 0644;
  // The source as the run opened it: any change to it before the verdict
  // makes the pieces a mix of two files.
  FileStamp source_stamp_;
  int64_t total_written_ = 0;
  uint32_t crc_register_ = kCrcStart;
  RawFile source_;
  // Where the run's files lie until they take their names: a folder of its
  // own that no join looks into, removed at the end (see work_folder.h).
  WorkFolder work_;
  // The pieces, each written under a temporary name that it keeps until the
  // whole run has succeeded: until then no join can take a piece of it, and
  // a run that does not succeed removes them.
  std::vector<ReplacementFile> pieces_;
  std::vector<std::string> piece_paths_;   // their final paths, in order
  std::vector<ReplacementFile> listings_;  // the manifest and the SFV file, likewise
  std::vector<ReplacementFile> recovery_;  // the recovery pieces, likewise
  std::optional<Par2Made> par2_;           // the PAR2 files, likewise
  std::vector<std::string> named_;         // final paths that this run has filled
  std::vector<ReadBackProof> proofs_;      // the pieces as the read-back found them
  // The set of this name that an earlier split left, as its manifest said
  // before this split's took its place.
  EarlierSet earlier_;
  std::vector<std::string> warnings_;
  // Reads each written block back on a second thread while the copy goes on.
  std::unique_ptr<PiecesProof> proof_;
  TargetWatch* piece_watch_ = nullptr;  // told of each write to the piece
  uint32_t target_crc_ = 0;
  bool piece_close_failed_ = false;
  bool succeeded_ = false;                   // every check held and every output has its name
  int64_t bytes_to_write_ = 0;               // the room the run reckoned it needs
  std::optional<SpaceShortfall> shortfall_;  // when that room was not there
  bool out_of_room_ = false;                 // a write after the copy found no room

  std::optional<KeptWorkFolder> kept_;  // the interrupted split this run goes on from
  ResumeJournalWriter journal_;
  std::vector<partiva::JournalPiece> journaled_;  // the whole pieces in the journal, in order
  std::optional<partiva::JournalPiece> pending_;  // the last whole piece, until it is flushed
  std::vector<ReadBackProof> kept_proofs_;        // the kept pieces as this run read them again
  int64_t kept_bytes_ = 0;
  uint32_t kept_crc_ = 0;
  bool source_changed_ = false;  // the pieces are a mix of two files: nothing is kept
  bool naming_began_ = false;
};

RunOutcome SplitRun::Run() {
  std::optional<std::string> refusal = SettingsError(settings_);
  if (!refusal) refusal = NameError(settings_);
  if (!refusal) refusal = FolderError(settings_);
  if (!refusal) refusal = OutputNameError(settings_);
  if (!refusal) refusal = KeptWorkRefusal();
  if (refusal) {
    run_.Refuse(*refusal);
    return run_.Finish();
  }
  block_size_ = std::min<int64_t>(settings_.max_buffer_size, settings_.split_size);
  try {
    buffer_ = AllocateBuffer(block_size_);
  } catch (const RunError& error) {
    run_.Refuse(error.what());
    return run_.Finish();
  }
  run_.Begin(SourceShown(), settings_.target, "Split", settings_.split_size, block_size_);
  if (!OpenSource() || !MakeWorkFolder()) {
    // Nothing was written, so there is nothing to close or verify.
    buffer_.reset();
    run_.NoteCancel();
    RunOutcome outcome = run_.Finish();
    outcome.next_step = FreeSpaceStep(outcome);
    return outcome;
  }

  proof_ = std::make_unique<PiecesProof>(settings_.max_buffer_size, settings_.from_disk, run_.CancelRequest());
  try {
    GoOnFromKept();
    CopyPieces();
  } catch (const std::exception& raised) {
    run_.Error(raised.what());
  }
  JournalPendingPiece();
  CloseAndCheck();
  if (!succeeded_) KeepOrDiscard();
  work_.Remove();
  RunOutcome outcome = run_.Finish();
  outcome.warnings = warnings_;
  outcome.next_step = FreeSpaceStep(outcome);
  return outcome;
}

// After a refusal for want of room, or a write that found none: how much
// more the folder's file system needs, as far as it can be told now that
// the split's own files are gone.
NextStep SplitRun::FreeSpaceStep(const RunOutcome& outcome) const {
  if (!shortfall_ && !out_of_room_ && outcome.stop != StopReason::kShortWrite) return {};
  NextStep step{NextStep::Kind::kFreeSpace, "", PieceFolder(), 0};
  std::optional<SpaceShortfall> now = shortfall_ ? shortfall_ : SpaceShortfallIn(PieceFolder(), bytes_to_write_);
  if (now) {
    step.folder = now->folder;
    step.bytes = now->Missing();
  } else {
    step.folder = FolderAsShown(step.folder);
  }
  return step;
}

// The run's work folder in the output folder, which is the set's lock, after
// the folders that runs killed before their end left there are cleared away.
// The earlier set of the name is read once the lock keeps other runs of
// Partiva from changing it.
bool SplitRun::MakeWorkFolder() {
  SettleKeptWork();
  for (const std::string& left : RemoveStaleWorkFolders(settings_.target, {settings_.source})) {
    run_.Host().AddToLog(true, left);
  }
  if (!TakeWorkFolder()) return false;
  earlier_ = ReadEarlierSet(settings_.target, settings_.source);
  return OpenJournal();
}

bool SplitRun::TakeWorkFolder() {
  const std::string set_name = ExtractFileName(settings_.source);
  try {
    if (!kept_) {
      work_ = TakeSetLock(settings_.target, set_name, "split");
      return true;
    }
    std::optional<WorkFolder> work = TakeOverSetLock(settings_.target, kept_->name, set_name, "split");
    if (!work) throw RunError("the interrupted split of " + set_name + " is being resumed by another run");
    work_ = std::move(*work);
    return true;
  } catch (const std::exception& error) {
    run_.Error(error.what());
    return false;
  }
}

// What the run does with a split of the same source that an interrupted run
// kept here, decided before the header: a refusal names the choices.
std::optional<std::string> SplitRun::KeptWorkRefusal() {
  if (ReadsStream()) {
    if (settings_.kept_work != KeptWork::kResume) return std::nullopt;
    return "a split of standard input cannot resume: a stream cannot be read again";
  }
  kept_ = FindKeptSplit(settings_);
  switch (settings_.kept_work) {
    case KeptWork::kAsk:
      if (kept_) return KeptSplitRefusal(settings_, kept_->journal);
      return std::nullopt;
    case KeptWork::kResume:
      if (!kept_) return NoSplitToResumeText(settings_);
      return SplitSettingsChangeText(settings_, kept_->journal.header);
    case KeptWork::kDiscard:
      return std::nullopt;
  }
  return std::nullopt;
}

// Once the source is open: kept work of a source that changed since, or
// that the user starts over, goes.
void SplitRun::SettleKeptWork() {
  if (!kept_) return;
  std::optional<std::string> why;
  if (settings_.kept_work == KeptWork::kResume) {
    why = ChangedSinceStopText("split", "source", settings_.source, kept_->journal.header.stamp, source_stamp_);
    if (!why) return;
  } else {
    why = "Removed what an interrupted split of " + ExtractFileName(settings_.source) +
          " had kept for a resume: the split starts over.";
  }
  run_.Host().AddToLog(true, *why);
  DiscardKeptWorkFolder(settings_.target, kept_->name);
  kept_.reset();
}

// Only bench/resume_bench.sh sets it, to measure what the journal costs a
// split that never stops: such a split keeps nothing for a resume.
bool JournalOffForMeasuring() { return std::getenv("PARTIVA_BENCH_WITHOUT_JOURNAL") != nullptr; }

// The journal of a split that can be resumed: a new one, or that of the
// kept split once its pieces were read again (GoOnFromKept).
bool SplitRun::OpenJournal() {
  if (!Resumable() || kept_ || JournalOffForMeasuring()) return true;
  try {
    work_.OwnPath(kResumeJournalName);
    journal_ = ResumeJournalWriter::Create(work_.Path(), SplitJournalHeader(settings_, source_stamp_));
  } catch (const std::exception& error) {
    run_.Error(error.what());
    return false;
  }
  return true;
}

// A resume: the kept pieces that still hold what the journal says become
// this run's first pieces, and the copy goes on after them.
void SplitRun::GoOnFromKept() {
  if (!kept_) return;
  std::vector<partiva::JournalPiece> proved = ReproveKeptPieces();
  std::vector<std::string> keep = {std::string(kResumeJournalName)};
  for (const partiva::JournalPiece& piece : proved) keep.push_back(piece.temporary);
  work_.RemoveAllBut(keep);
  journal_ = ResumeJournalWriter::Rewrite(work_.Path(), SplitJournalHeader(settings_, source_stamp_), proved);
  for (const partiva::JournalPiece& piece : proved) {
    piece_paths_.push_back(PiecePath(settings_.target, settings_.source, piece.number));
    pieces_.push_back(ReplacementFile::Resume(piece_paths_.back(), JoinPath(work_.Path(), piece.temporary)));
    kept_crc_ = CombineCrc(kept_crc_, piece.crc, piece.length);
    kept_bytes_ += piece.length;
  }
  journaled_ = std::move(proved);
  total_written_ = kept_bytes_;
  crc_register_ = ~kept_crc_;  // the running register of a CRC-32 that ends in kept_crc_
  if (::lseek(source_.Handle(), kept_bytes_, SEEK_SET) != kept_bytes_) {
    throw RunError("cannot go on reading '" + settings_.source + "' after the kept pieces");
  }
  run_.Host().AddToLog(true, "Resuming the split after " + std::to_string(journaled_.size()) +
                                 (journaled_.size() == 1 ? " kept piece" : " kept pieces") + " (" +
                                 DoneOfTotalText(kept_bytes_, source_size_) + "), each read again from the disk");
  run_.BeginPhase(RunPhase::kCopying, source_size_);
  run_.PhaseProgress(kept_bytes_);
}

// The kept pieces read once from the disk, up to the first that does not
// hold what the journal says: it and every piece after it are written again.
std::vector<partiva::JournalPiece> SplitRun::ReproveKeptPieces() {
  const std::vector<partiva::JournalPiece>& pieces = kept_->journal.pieces;
  run_.BeginPhase(RunPhase::kCheckingPiecesOnDisk, kept_->journal.KeptBytes());
  std::vector<partiva::JournalPiece> proved;
  int64_t done = 0;
  for (const partiva::JournalPiece& piece : pieces) {
    const std::string path = JoinPath(work_.Path(), piece.temporary);
    const int64_t expected = std::min(settings_.split_size, source_size_ - done);
    ChecksumResult read{0, false};
    try {
      if (piece.length == expected && GetFileSize64(path) == piece.length) {
        FlushAndDropFromCache({path});
        read = FileCrcChecked(path, settings_.max_buffer_size);
      }
    } catch (const std::exception&) {
      read.ok = false;
    }
    if (!read.ok || read.crc != piece.crc) {
      run_.Host().AddToLog(true,
                           "The kept piece " + std::to_string(piece.number) +
                               " does not hold what the journal says: it is written again, with every piece after it.");
      break;
    }
    kept_proofs_.push_back({path, 0, piece.length, piece.crc, StampOfPath(path), true});
    proved.push_back(piece);
    run_.PhaseProgress(done += piece.length);
  }
  return proved;
}

// A piece written whole goes into the journal once it is on the device, so
// that the journal never claims more than the disk holds. Its flush waits
// until the next piece is written: by then the write-back begun with each
// block has put it there, and the copy does not stall on the disk.
void SplitRun::JournalWholePiece(int64_t number, int64_t start, uint32_t crc_before) {
  if (!journal_.IsOpen() || run_.Failed() || piece_close_failed_) return;
  const int64_t length = total_written_ - start;
  if (length != settings_.split_size && total_written_ != source_size_) return;  // cut short
  JournalPendingPiece();
  // CRC-32 is linear: the piece's own value is the running one without the
  // part before the piece, moved on by its length.
  const uint32_t crc = FinishCrc(crc_register_) ^ CombineCrc(crc_before, 0, length);
  pending_ = partiva::JournalPiece{number, length, crc, ExtractFileName(pieces_.back().CurrentPath()), false};
}

// The whole piece that waits for its record: flushed, then written down.
// A flush that fails leaves it out, which only costs a resume that piece;
// the closing flush of the run reports the error.
void SplitRun::JournalPendingPiece() noexcept {
  if (!pending_ || !journal_.IsOpen()) return;
  const partiva::JournalPiece record = *std::exchange(pending_, std::nullopt);
  const int handle = ::open(JoinPath(work_.Path(), record.temporary).c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) return;
  const bool synced = SyncFileData(handle);
  ::close(handle);
  if (!synced) return;
  try {
    journal_.Append(JournalPieceText(record));
    journaled_.push_back(record);
  } catch (const std::exception&) {
    // A journal that cannot grow claims less, never more.
  }
}

// The pieces the run's read-back has just proved.
void SplitRun::JournalProofs() {
  std::string records;
  for (partiva::JournalPiece& piece : journaled_) {
    if (!piece.proved) records += JournalProvedText(piece.number);
    piece.proved = true;
  }
  try {
    journal_.Append(records);
  } catch (const std::exception&) {
    // Only a resume would use them, and it reads every piece again anyway.
  }
}

// A split that did not succeed keeps its whole pieces and their journal for
// a resume, unless it has nothing to keep or its source changed.
void SplitRun::KeepOrDiscard() {
  if (kept_ && !journal_.IsOpen() && !naming_began_) {
    // The resume failed before its journal was written anew: what the
    // interrupted split kept stays as it was, for another try.
    for (ReplacementFile& piece : pieces_) piece.KeepTemporary();
    pieces_.clear();
    work_.KeepEverything();
    run_.NoteKeptForResume(SplitKeptLine(settings_, kept_->journal.KeptBytes(), source_size_));
    return;
  }
  if (!journal_.IsOpen() || journaled_.empty() || source_changed_ || !named_.empty()) {
    journal_.Remove();
    DiscardOutputs();
    if (ReadsStream()) {
      run_.NoteBeforeErrorLine("A split of standard input keeps nothing for a resume: a stream cannot be read again.");
    }
    return;
  }
  std::vector<std::string> keep = {std::string(kResumeJournalName)};
  for (size_t i = 0; i < journaled_.size(); ++i) {
    keep.push_back(journaled_[i].temporary);
    pieces_[i].KeepTemporary();
  }
  pieces_.clear();
  listings_.clear();
  recovery_.clear();
  par2_.reset();
  work_.KeepForResume(std::move(keep));
  run_.NoteKeptForResume(SplitKeptLine(settings_, PiecesBytes(journaled_), source_size_));
}

// Opens the source and measures it; false, with the error noted, when the
// run cannot go on.
bool SplitRun::OpenSource() {
  try {
    source_ = ReadsStream() ? RawFile::OpenStream(settings_.source_stream, kStandardInputName, &run_.CancelRequest())
                            : RawFile::OpenForReading(settings_.source);
  } catch (const FileError& error) {
    run_.Error(error.what());
    return false;
  }
  struct stat info {};
  if (ReadsStream()) {
    // A stream's length is known only at its end, and it has no stamp that
    // a later look could hold it to.
    size_unknown_ = true;
    // A redirected file is as private as that file; a pipe's own bits say
    // nothing of its data, so the pieces get the user's usual mode.
    if (::fstat(source_.Handle(), &info) == 0 && S_ISREG(info.st_mode))
      source_mode_ = info.st_mode & 0777;
    else
      source_mode_ = 0666;  // what the umask leaves
    run_.BeginPhase(RunPhase::kCopying, 0);
    if (auto refusal = OutputThatIsTheSource()) {
      run_.Error(*refusal);
      return false;
    }
    // Of a stream's PAR2 names only the index is known before its end; the
    // volumes are looked at once the stream has ended, before any is written.
    if (auto refusal = ForeignPar2AtAName()) {
      run_.Error(*refusal);
      return false;
    }
    return true;
  }
  if (::fstat(source_.Handle(), &info) != 0 || !S_ISREG(info.st_mode)) {
    // A device or pipe has no end that a set of pieces could prove.
    run_.Error("cannot split '" + settings_.source + "': it is not a regular file");
    return false;
  }
  source_size_ = info.st_size;
  source_stamp_ = source_.Stamp();
  size_unknown_ = source_size_ == 0;
  run_.BeginPhase(RunPhase::kCopying, source_size_);
  source_mode_ = info.st_mode & 0777;
  if (auto refusal = OutputThatIsTheSource()) {
    run_.Error(*refusal);
    return false;
  }
  if (auto refusal = ForeignPar2AtAName()) {
    run_.Error(*refusal);
    return false;
  }
  if (auto refusal = SpaceRefusal()) {
    run_.Error(*refusal);
    return false;
  }
  return true;
}

// Everything the split will write must fit before the first byte is: a
// full disk found at the last PAR2 volume would cost the whole proven set.
std::optional<std::string> SplitRun::SpaceRefusal() {
  const SplitSpaceJob job{source_size_,           settings_.split_size, settings_.recovery_pieces,
                          settings_.par2_percent, settings_.write_sfv,  ExtractFileName(settings_.source).size()};
  bytes_to_write_ = SplitBytesToWrite(job);
  shortfall_ = SpaceShortfallIn(PieceFolder(), bytes_to_write_);
  if (!shortfall_) return std::nullopt;
  return "The split " + SpaceShortfallText(*shortfall_);
}

// A file at a name of the PAR2 files this split would write that an
// earlier split of this set did not write, or nothing.
std::optional<std::string> SplitRun::ForeignPar2AtAName() const {
  if (settings_.par2_percent == 0) return std::nullopt;
  const std::string stem = ExtractFileName(settings_.source);
  if (size_unknown_ && total_written_ == 0) return ForeignPar2Refusal(PieceFolder(), stem, {Par2IndexName(stem)});
  if (source_size_ == 0) return std::nullopt;
  return ForeignPar2Refusal(
      PieceFolder(), stem,
      Par2NamesFor(stem, SplitPieceSizes(source_size_, settings_.split_size), settings_.par2_percent));
}

void SplitRun::CopyPieces() {
  const std::string source_name = ReadsStream() ? kStandardInputName : ExtractFileName(settings_.source);
  int64_t piece_number = static_cast<int64_t>(pieces_.size());  // those a resume kept
  while (MoreToCopy()) {
    // A stream's length is not known before it is read, so the limit that
    // the pages and the command line hold a file's size to comes here.
    if (ReadsStream() && piece_number == kMaxPieceCount) throw RunError(TooManyPiecesMessage());
    const int64_t start = total_written_;
    const uint32_t crc_before = FinishCrc(crc_register_);
    BeginPiece(++piece_number);
    CopyBlocks(source_name, ExtractFileName(piece_paths_.back()));
    ClosePiece();
    JournalWholePiece(piece_number, start, crc_before);
    if (run_.StopRequested()) return;
  }
}

// Whether another piece is due. A source of unknown size is asked for one
// more byte, so that its end never makes an empty piece; the copy takes
// that byte first.
bool SplitRun::MoreToCopy() {
  if (!size_unknown_) return total_written_ < source_size_;
  if (held_byte_ >= 0) return true;
  uint8_t probe = 0;
  if (source_.Read(&probe, 1) != 1) return false;
  held_byte_ = probe;
  return true;
}

// Reads the source forward, the byte MoreToCopy held back first.
int64_t SplitRun::ReadSource(uint8_t* buffer, int64_t count) {
  if (held_byte_ < 0 || count < 1) return source_.Read(buffer, count);
  buffer[0] = static_cast<uint8_t>(std::exchange(held_byte_, -1));
  return 1 + source_.Read(buffer + 1, count - 1);
}

std::string SplitRun::TooManyPiecesMessage() const {
  return "the stream is longer than 9,999 pieces of " + std::to_string(settings_.split_size) +
         (settings_.split_size == 1 ? " byte" : " bytes");
}

void SplitRun::BeginPiece(int64_t number) {
  piece_paths_.push_back(PiecePath(settings_.target, settings_.source, number));
  pieces_.push_back(ReplacementFile::Create(piece_paths_.back(), work_));
  ReplacementFile& piece = pieces_.back();
  // A piece is as private as its source: a 0600 file does not leave 0644 pieces.
  SetPermissionBits(piece.File(), source_mode_);
  piece_watch_ = proof_->BeginFile(piece);
}

// Fills the open piece block by block. A block never crosses the end of a
// piece, so each read feeds exactly one write; both go through the buffer's
// cache-sized window step by step. Returns at the end of the piece or the
// source, or when Cancel or a short write stops the copy.
void SplitRun::CopyBlocks(const std::string& source_name, const std::string& piece_name) {
  const int64_t split_size = settings_.split_size;
  FileSink piece(pieces_.back(), *proof_, piece_watch_, piece_name, kShortWriteMessage);
  PumpPass pass;
  pass.source = [this](uint8_t* buffer, int64_t count) { return ReadSource(buffer, count); };
  // A stream goes through ReadSource, which gives back the byte that
  // MoreToCopy held; a file is read from its position.
  if (!size_unknown_) pass.source_file = &source_;
  pass.source_name = source_name;
  pass.next_request = [&](int64_t) -> int64_t {
    // A Cancel seen after a counted block ends the piece before its next read.
    if (run_.StopRequested()) return 0;
    if (!size_unknown_ && total_written_ >= source_size_) return 0;
    const int64_t piece_length = pieces_.back().File().Length();
    if (piece_length >= split_size) return 0;
    return std::min(block_size_, split_size - piece_length);
  };
  pass.short_read_ends = size_unknown_;  // a stream's end
  BlockPump pump(run_, buffer_.get(), block_size_);
  const PumpEnd end = pump.Pump(pass, piece, {total_written_, crc_register_, source_size_});
  if (end == PumpEnd::kSourceEnded && !size_unknown_) throw RunError(ShrunkMessage());
}

// Without this end the run would ask for more of a file that has no more.
std::string SplitRun::ShrunkMessage() const {
  return "the source file '" + settings_.source + "' ended after " + std::to_string(total_written_) +
         " bytes, but it had " + std::to_string(source_size_) +
         " bytes when the split started: it shrank during the split";
}

// The copy read more than the source held at the start: without this the
// run would end FAILED with equal checksums and no reason.
std::string SplitRun::GrewMessage() const {
  return "the source file '" + settings_.source + "' had " + std::to_string(source_size_) +
         " bytes when the split started, but " + std::to_string(total_written_) +
         " bytes were copied: it grew during the split";
}

// A source written to, truncated, appended to or replaced while it was read
// gives pieces that match neither its old nor its new content, and a proof of
// the copy cannot see it: the bytes read were written faithfully. A file
// that gives no size (the files of /proc) has no stamp that means anything.
void SplitRun::CheckSourceUnchanged() {
  if (run_.Failed() || size_unknown_ || StampOfPath(settings_.source) == source_stamp_) return;
  source_changed_ = true;
  run_.Error("The source changed while it was being split: '" + settings_.source +
             "' is not as it was when the split started.");
}

// A piece or a listing that would be the source itself (the same file
// through a hard or symbolic link), or nothing. Checked before anything is
// opened for writing: replacing such a name would take the source's data
// out of the folder the user sees it in.
std::optional<std::string> SplitRun::OutputThatIsTheSource() const {
  const FileStamp source = source_.Stamp();
  // A stream that is a file (standard input redirected from one) has its size.
  const int64_t size = ReadsStream() ? std::max<int64_t>(source.size, 0) : source_size_;
  const int64_t count = std::min(SplitPieceCount(size, settings_.split_size), kMaxPieceCount);
  std::vector<std::string> outputs = {ManifestPath(settings_.target, settings_.source),
                                      SfvPath(settings_.target, settings_.source)};
  for (int64_t n = 1; n <= count; ++n) outputs.push_back(PiecePath(settings_.target, settings_.source, n));
  for (const std::string& output : outputs) {
    FileStamp found = StampOfPath(output);
    if (found.exists && found.device == source.device && found.inode == source.inode) {
      return "The output file '" + output + "' is the source file '" + SourceShown() +
             "' (a link to it): remove that link or choose another output folder.";
    }
  }
  return std::nullopt;
}

// Closes the piece being written; it keeps its temporary name.
void SplitRun::ClosePiece() {
  if (pieces_.empty() || !pieces_.back().File().IsOpen()) return;
  ReplacementFile& piece = pieces_.back();
  try {
    piece.File().Close();
  } catch (const FileError&) {
    // Data the system could not store may still sit in its cache, where the
    // read-back would find it: no verdict can trust this piece.
    piece_close_failed_ = true;
    throw;
  }
  proof_->EndFile(piece);
}

// The first step of the closing sequence. A failing close is reported
// instead of an earlier error, as the later error of the sequence.
void SplitRun::CloseFiles() {
  buffer_.reset();
  try {
    ClosePiece();
  } catch (const FileError& raised) {
    run_.Error(raised.what());
  }
  try {
    source_.Close();
  } catch (const FileError& raised) {
    run_.Error(raised.what());
  }
}

// Everything after the copy, up to the verdict: the copy's proof, the
// listings, the flush to the device, and only then the final names. Each
// pass is a phase of the run that a Cancel ends like the copy.
void SplitRun::CloseAndCheck() {
  CloseFiles();
  run_.NoteCancel();
  if (run_.CopyStopped()) {
    proof_->Abandon();  // no report will use it
    return;
  }
  if (size_unknown_) source_size_ = total_written_;  // what the source held, read to its end
  if (!run_.Failed() && total_written_ > source_size_) run_.Error(GrewMessage());
  CheckSourceUnchanged();
  const uint32_t source_crc = FinishCrc(crc_register_);
  bool matched = run_.ReportCopy(source_crc, source_size_, total_written_, [&] { return ProveOnDisk(); });
  CheckSourceUnchanged();  // the proof takes time too
  if (!matched || run_.Failed()) return;
  try {
    CheckAndName(source_crc);
  } catch (const RunCancelled&) {
    run_.NoteCancel();
  }
}

// The passes after the copy's proof held.
void SplitRun::CheckAndName(uint32_t source_crc) {
  try {
    WriteRecovery(source_crc);
  } catch (const std::exception& raised) {
    StepFailed("The recovery pieces could not be written", raised);
    return;
  }
  try {
    WritePar2();
  } catch (const std::exception& raised) {
    StepFailed("The PAR2 files could not be written", raised);
    return;
  }
  try {
    WriteListings(source_crc, target_crc_);
  } catch (const std::exception& raised) {
    run_.StepFailed("The manifest or SFV file could not be written", raised.what());
    return;
  }
  if (!FlushOutputs() || !run_.BeginNaming()) return;
  // From here on, a run killed while naming is undone by the next run's
  // clean-up (see output_batch.h), never resumed.
  naming_began_ = true;
  journal_.Remove();
  try {
    NameOutputs();
  } catch (const std::exception& raised) {
    run_.StepFailed("The pieces could not take their names", raised.what());
    return;
  }
  RemoveStaleFiles();
  HandleEarlierPieces();
  for (size_t i = 0; i < proofs_.size() && i < piece_paths_.size(); ++i) proofs_[i].path = piece_paths_[i];
  run_.KeepProofs(std::move(proofs_));
  succeeded_ = true;
}

// A write that found no room says so as the copy's short write does, the
// file named once in the reason after the message.
void SplitRun::StepFailed(const std::string& subject, const std::exception& raised) {
  if (dynamic_cast<const OutOfRoomError*>(&raised) == nullptr) return run_.StepFailed(subject, raised.what());
  out_of_room_ = true;
  run_.StepFailed(subject, std::string(kShortWriteMessage) + " (" + raised.what() + ")");
}

// The target checksum from the read-back; a piece whose proof did not
// settle during the copy is read again whole, where it lies.
ChecksumResult SplitRun::ProveOnDisk() {
  ChecksumResult target;
  try {
    target = proof_->Finish(run_);
  } catch (const FileError& raised) {
    run_.Error(raised.what());
    return {0, false};
  }
  // A piece whose close failed may hold less than the cache we read back
  // shows, so it must not pass as a successful split.
  if (piece_close_failed_) target.ok = false;
  // The pieces a resume kept were read again from the disk before the copy.
  target.crc = CombineCrc(kept_crc_, target.crc, total_written_ - kept_bytes_);
  if (target.ok) {
    proofs_ = std::move(kept_proofs_);
    for (ReadBackProof& proof : proof_->TakeProofs()) proofs_.push_back(std::move(proof));
    JournalProofs();
  }
  target_crc_ = target.crc;
  return target;
}

// The recovery pieces, from the pieces the copy has just proven.
void SplitRun::WriteRecovery(uint32_t source_crc) {
  if (settings_.recovery_pieces == 0 || source_size_ == 0) return;
  SplitRecoveryJob job{settings_.target,     settings_.source, source_size_,
                       settings_.split_size, source_crc,       settings_.recovery_pieces,
                       source_mode_,         TemporaryPaths(), proofs_};
  recovery_ = WriteRecoveryPieces(job, run_, work_);
}

// The PAR2 files, from the pieces the copy has just proven: each piece's
// CRC-32 as the PAR2 pass read it must be the one its proof found.
void SplitRun::WritePar2() {
  if (settings_.par2_percent == 0) return;
  if (source_size_ == 0) {
    run_.Host().AddToLog(true, "No PAR2 files for an empty file: PAR2 has no slices to protect");
    return;
  }
  if (size_unknown_) {
    if (auto refusal = ForeignPar2AtAName()) throw RunError(*refusal);
  }
  Par2Step step{PieceFolder(), ExtractFileName(settings_.source), {}, settings_.par2_percent, source_mode_};
  step.threads = settings_.par2_threads;
  for (size_t i = 0; i < pieces_.size(); ++i) {
    step.pieces.push_back({ExtractFileName(piece_paths_[i]), pieces_[i].CurrentPath()});
  }
  run_.BeginPhase(RunPhase::kMakingPar2, source_size_);
  int64_t done = 0;
  const Par2Hooks hooks{[&](int64_t bytes) { run_.PhaseProgress(done += bytes); }, run_.CancelHook()};
  try {
    par2_ = MakeAndProvePar2(step, run_.Host(), work_, hooks);
  } catch (const Par2Stopped&) {
    throw RunCancelled{};
  }
  for (const Par2File& file : par2_->set.files) {
    for (size_t i = 0; i < proofs_.size() && i < step.pieces.size(); ++i) {
      if (step.pieces[i].name == file.name && file.crc != proofs_[i].crc) {
        throw RunError("the piece '" + piece_paths_[i] + "' changed after it was proven");
      }
    }
  }
}

// The manifest and, when asked for, the SFV file from the CRCs the
// read-back found, under temporary names beside the pieces.
void SplitRun::WriteListings(uint32_t source_crc, uint32_t target_crc) {
  Manifest manifest{settings_.source, source_size_, settings_.split_size, source_crc, target_crc, piece_paths_};
  // A stream has no time of its own; a file's is the one it had when the
  // run opened it, which CheckSourceUnchanged holds it to.
  if (!ReadsStream()) manifest.original_modified = WholeSeconds(source_stamp_.modified_ns);
  listings_.push_back(WritePendingTextFile(ManifestPath(settings_.target, settings_.source), ManifestText(manifest),
                                           work_, source_mode_));
  if (!settings_.write_sfv) return;
  std::vector<SfvEntry> entries;
  for (size_t i = 0; i < proofs_.size(); ++i) entries.push_back({ExtractFileName(piece_paths_[i]), proofs_[i].crc});
  listings_.push_back(
      WritePendingTextFile(SfvPath(settings_.target, settings_.source), SfvText(entries), work_, source_mode_));
}

// Every piece and listing onto the device before any of them takes its
// name: a crash after that leaves either the earlier files or whole new ones.
bool SplitRun::FlushOutputs() {
  // One flush of the output folder's file system holds the temporaries too;
  // the final names say which folder that is.
  std::vector<std::string> paths = piece_paths_;
  for (const ReplacementFile& listing : listings_) paths.push_back(listing.FinalPath());
  for (const ReplacementFile& piece : recovery_) paths.push_back(piece.FinalPath());
  try {
    WaitForTheDisk(run_, paths);
  } catch (const FileError& raised) {
    run_.StepFailed("The device did not confirm the pieces", raised.what());
    return false;
  }
  return true;
}

// The listings first, then the pieces: a crash between two renames leaves a
// listing that names the pieces still missing, so no join takes the set.
// A set is whole without its recovery pieces and PAR2 files, so they come
// last.
void SplitRun::NameOutputs() {
  OutputBatch batch(run_.Host(), work_, "split");
  for (ReplacementFile& listing : listings_) batch.Add(listing);
  for (ReplacementFile& piece : pieces_) batch.Add(piece);
  for (ReplacementFile& piece : recovery_) batch.Add(piece);
  if (par2_) {
    for (Par2Output& output : par2_->files) batch.Add(output.file);
  }
  batch.Name();
  named_ = batch.Named();
}

// The files of the set's name that describe another set: removed only once
// every file of this split has its name, so that a naming that fails leaves
// them as they were.
void SplitRun::RemoveStaleFiles() {
  HandleStaleListings(run_.Host(), settings_.target, settings_.source, settings_.write_sfv, proofs_, piece_paths_);
  RemoveStaleRecoveryPieces(run_.Host(), settings_.target, settings_.source, static_cast<int64_t>(recovery_.size()));
  RemoveStalePar2Files(run_.Host(), PieceFolder(), ExtractFileName(settings_.source),
                       par2_ ? Par2FinalPaths(*par2_) : std::vector<std::string>{});
}

// A split that did not succeed leaves nothing a join would take: the
// pieces and listings it wrote are removed, named or not.
void SplitRun::DiscardOutputs() {
  size_t removed = 0;
  for (const std::string& path : named_) removed += ::unlink(path.c_str()) == 0;
  named_.clear();
  for (ReplacementFile& file : pieces_) removed += file.Pending();
  for (ReplacementFile& file : listings_) removed += file.Pending();
  for (ReplacementFile& file : recovery_) removed += file.Pending();
  if (par2_) {
    for (const Par2Output& output : par2_->files) removed += output.file.Pending();
  }
  par2_.reset();
  pieces_.clear();
  listings_.clear();
  recovery_.clear();
  if (removed > 0) {
    run_.Host().AddToLog(true, "Removed what this split had written (" + std::to_string(removed) +
                                   (removed == 1 ? " file" : " files") +
                                   "): a split that does not succeed leaves no set behind.");
  }
}

std::vector<std::string> SplitRun::TemporaryPaths() const {
  std::vector<std::string> paths;
  for (const ReplacementFile& piece : pieces_) paths.push_back(piece.CurrentPath());
  return paths;
}

// Pieces with higher numbers from an earlier, longer split of the same name
// would join into a mix of both sets where no manifest says otherwise: those
// that the earlier manifest proves to be its split's go; the others stay,
// and a warning names them just before the verdict.
void SplitRun::HandleEarlierPieces() {
  std::vector<std::string> ours;
  for (const std::string& path : piece_paths_) ours.push_back(ExtractFileName(path));
  const std::vector<std::string> left =
      RemoveEarlierPieces(run_.Host(), settings_.target, settings_.source, earlier_, ours);
  if (left.empty()) return;
  warnings_.push_back(EarlierPiecesWarning(left, ExtractFileName(ManifestPath(settings_.target, settings_.source))));
  run_.Host().AddToLog(true, warnings_.back());
}

}  // namespace

RunOutcome SplitFile(const SplitSettings& settings, RunHost& host, CancelFlag& cancelled) {
  return GuardRun(host, [&] { return SplitRun(settings, host, cancelled).Run(); });
}

}  // namespace partiva
