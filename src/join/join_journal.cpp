#include "join/join_journal.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "join/join_resume.h"
#include "run/kept_work_text.h"
#include "run/run_phase.h"
#include "run/run_report.h"
#include "support/crc32.h"
#include "support/disk_flush.h"
#include "support/file_error.h"
#include "support/path_parts.h"
#include "support/raw_file.h"
#include "support/run_error.h"
#include "support/set_lock.h"

namespace partiva {
namespace {

// The bytes copied between two flushes for the journal: a kill loses at most
// these, and a set of many small pieces does not wait for the disk at each.
constexpr int64_t kBytesBetweenRecords = 256 * 1024 * 1024;

}  // namespace

std::optional<std::string> JoinJournal::Decide(const std::string& folder, const std::string& output_name,
                                               const std::vector<std::string>& files, int64_t total) {
  folder_ = folder;
  output_name_ = output_name;
  header_ = JoinJournalHeader(settings_, output_name, PiecesAsTheyAre(files), total);
  kept_ = FindKeptJoin(folder, output_name);
  if (kept_ && kept_->journal.pieces.empty()) {
    // Killed before it had proved a piece: there is nothing to go on from.
    DiscardKeptWorkFolder(folder, kept_->name);
    kept_.reset();
  }
  switch (settings_.kept_work) {
    case KeptWork::kAsk:
      if (kept_) return KeptJoinRefusal(settings_, output_name, kept_->journal);
      return std::nullopt;
    case KeptWork::kResume:
      if (!kept_) return NoJoinToResumeText(settings_, output_name);
      return std::nullopt;
    case KeptWork::kDiscard:
      return std::nullopt;
  }
  return std::nullopt;
}

void JoinJournal::Settle() {
  if (!kept_) return;
  std::optional<std::string> why;
  if (settings_.kept_work == KeptWork::kResume) {
    why = PiecesChangedText(kept_->journal.header.inputs, header_.inputs);
    if (!why) return;
  } else {
    why = "Removed what an interrupted join of " + output_name_ + " had kept for a resume: the join starts over.";
  }
  run_.Host().AddToLog(true, *why);
  DiscardKeptWorkFolder(folder_, kept_->name);
  kept_.reset();
}

void JoinJournal::Open(const std::string& output_path, WorkFolder& work, ReplacementFile& output) {
  if (!kept_) {
    work = TakeSetLock(folder_, output_name_, "join");
    output = ReplacementFile::Create(output_path, work);
    work.OwnPath(kResumeJournalName);
    journal_ = ResumeJournalWriter::Create(work.Path(), header_);
    return;
  }
  std::optional<WorkFolder> taken = TakeOverSetLock(folder_, kept_->name, output_name_, "join");
  if (!taken) throw RunError("the interrupted join of " + output_name_ + " is being resumed by another run");
  work = std::move(*taken);
  const std::vector<JournalPiece>& pieces = kept_->journal.pieces;
  const std::string temporary = pieces.empty() ? std::string() : pieces.front().temporary;
  const std::string path = temporary.empty() ? std::string() : JoinPath(work.Path(), temporary);
  std::vector<JournalPiece> proved = path.empty() ? std::vector<JournalPiece>{} : ReproveKept(path);
  work.RemoveAllBut(proved.empty() ? std::vector<std::string>{std::string(kResumeJournalName)}
                                   : std::vector<std::string>{std::string(kResumeJournalName), temporary});
  if (proved.empty()) {
    output = ReplacementFile::Create(output_path, work);
  } else {
    output = ReplacementFile::Resume(output_path, path);
    output.File() = RawFile::OpenForUpdate(path, output_path);
    const int64_t kept = PiecesBytes(proved);
    output.File().Truncate(kept);  // what was written after the last proved stretch
    if (::lseek(output.File().Handle(), kept, SEEK_SET) != kept) ThrowFileError("cannot open", output_path, errno);
  }
  journal_ = ResumeJournalWriter::Rewrite(work.Path(), header_, proved);
  rewritten_ = true;
  journaled_ = std::move(proved);
  const size_t count = journaled_.size();
  run_.Host().AddToLog(true, "Resuming the join after " + std::to_string(count) +
                                 (count == 1 ? " kept piece" : " kept pieces") + " (" +
                                 DoneOfTotalText(KeptBytes(), header_.total) + "), read again from the disk");
}

// The kept output read once from the disk, stretch by stretch, up to the
// first that does not hold what the journal says: it and every stretch
// after it are copied again.
std::vector<JournalPiece> JoinJournal::ReproveKept(const std::string& path) {
  const std::vector<JournalPiece>& pieces = kept_->journal.pieces;
  run_.BeginPhase(RunPhase::kCheckingJoinedFileOnDisk, kept_->journal.KeptBytes());
  std::vector<JournalPiece> proved;
  try {
    FlushAndDropFromCache({path});
    RawFile file = RawFile::OpenForReading(path);
    int64_t block = settings_.max_buffer_size;
    MemoryBlock buffer = AllocateBuffer(block);
    int64_t done = 0;
    for (const JournalPiece& piece : pieces) {
      if (proved.size() >= header_.inputs.size()) break;  // more than the set has
      uint32_t crc = kCrcStart;
      int64_t left = piece.length;
      while (left > 0) {
        const int64_t got = file.Read(buffer.get(), std::min(left, block));
        if (got <= 0) break;
        crc = UpdateCrcBlock(buffer.get(), static_cast<size_t>(got), crc);
        left -= got;
        run_.PhaseProgress(done += got);
      }
      if (piece.temporary != pieces.front().temporary || left > 0 || FinishCrc(crc) != piece.crc) {
        run_.Host().AddToLog(true, "The kept output does not hold what the journal says from piece " +
                                       std::to_string(piece.number) + " on: it is copied again from there.");
        break;
      }
      proved.push_back(piece);
    }
  } catch (const std::exception&) {
    // What could not be read is copied again.
  }
  return proved;
}

void JoinJournal::PieceCopied(ReplacementFile& output, int64_t number, int64_t length, uint32_t crc) {
  if (!journal_.IsOpen()) return;
  pending_.push_back({number, length, crc, ExtractFileName(output.CurrentPath()), false});
  pending_bytes_ += length;
  if (pending_bytes_ >= kBytesBetweenRecords) WriteDown(output);
}

void JoinJournal::CopyEnded(ReplacementFile& output) noexcept { WriteDown(output); }

// The pieces that wait for their records: the output flushed, then they are
// written down. A flush that fails leaves them out, which only costs a
// resume those pieces; the run's closing flush reports the error.
void JoinJournal::WriteDown(ReplacementFile& output) noexcept {
  if (pending_.empty() || !journal_.IsOpen() || output.File().Handle() < 0) return;
  std::vector<JournalPiece> records = std::exchange(pending_, {});
  pending_bytes_ = 0;
  if (!SyncFileData(output.File().Handle())) return;
  std::string text;
  for (const JournalPiece& piece : records) text += JournalPieceText(piece);
  try {
    journal_.Append(text);
    journaled_.insert(journaled_.end(), records.begin(), records.end());
  } catch (const std::exception&) {
    // A journal that cannot grow claims less, never more.
  }
}

void JoinJournal::Proved() noexcept {
  std::string records;
  for (JournalPiece& piece : journaled_) {
    if (!piece.proved) records += JournalProvedText(piece.number);
    piece.proved = true;
  }
  try {
    journal_.Append(records);
  } catch (const std::exception&) {
    // Only a resume would use them, and it reads the output again anyway.
  }
}

void JoinJournal::KeepOrDiscard(bool keep, WorkFolder& work, ReplacementFile& output) {
  if (kept_ && !rewritten_ && work.Exists()) {
    // The resume failed before its journal was written anew: what the
    // interrupted join kept stays as it was, for another try.
    output.KeepTemporary();
    work.KeepEverything();
    run_.NoteKeptForResume(JoinKeptLine(settings_, kept_->journal.KeptBytes(), header_.total));
    return;
  }
  if (!keep || !journal_.IsOpen() || journaled_.empty()) {
    journal_.Remove();
    output.Discard();
    return;
  }
  const std::string temporary = ExtractFileName(output.CurrentPath());
  output.KeepTemporary();
  work.KeepForResume({std::string(kResumeJournalName), temporary});
  run_.NoteKeptForResume(JoinKeptLine(settings_, KeptBytes(), header_.total));
}

}  // namespace partiva
