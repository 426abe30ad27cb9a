#include "split/split_run.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "set/sfv_file.h"
#include "set/piece_set.h"
#include "split/piece_naming.h"
#include "split/piece_read_back.h"
#include "split/split_manifest.h"
#include "split/split_page.h"
#include "support/block_copy.h"
#include "support/crc32.h"
#include "support/disk_flush.h"
#include "support/file_checksum.h"
#include "support/file_error.h"
#include "support/file_stamp.h"
#include "support/path_parts.h"
#include "support/raw_file.h"
#include "support/read_back.h"
#include "support/replace_file.h"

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
  return std::nullopt;
}

// A run that ends before its header: the log shows only why.
RunOutcome RefuseRun(RunHost& host, const std::string& message) {
  host.ClearLog();
  host.SetCancelEnabled(false);
  LogErrorLine(host, message);
  RunOutcome outcome;
  outcome.error = message;
  return outcome;
}

class SplitRun {
 public:
  SplitRun(const SplitSettings& settings, RunHost& host, CancelFlag& cancelled)
      : settings_(settings), host_(host), cancelled_(cancelled) {}

  RunOutcome Run();

 private:
  void CopyPieces();
  bool CopyBlocks(const std::string& source_name, const std::string& piece_name);
  std::string ShrunkMessage() const;
  std::string GrewMessage() const;
  std::optional<std::string> OutputThatIsTheSource() const;
  void ClosePiece();
  void CloseFiles(std::optional<std::string>& error);
  void Verify(RunOutcome& outcome, std::optional<std::string>& error);
  ChecksumResult ProveOnDisk(RunOutcome& outcome);
  void WriteSfvFile(const RunOutcome& outcome, std::vector<std::string>& written);
  void LogEarlierPieces();

  const SplitSettings settings_;  // a copy: edits of the page during the run do not reach it
  RunHost& host_;
  CancelFlag& cancelled_;

  MemoryBlock buffer_;
  int64_t block_size_ = 0;
  int64_t source_size_ = 0;  // measured at the start; the end test and the progress use it
  int64_t total_written_ = 0;
  uint32_t crc_register_ = kCrcStart;
  std::chrono::steady_clock::time_point start_;
  RawFile source_;
  // Each piece is written under a temporary name and takes its own when it
  // is closed: an earlier file of that name, or a link there, is replaced,
  // never written through.
  ReplacementFile piece_;
  std::vector<std::string> pieces_;
  // Reads each written block back on a second thread while the copy goes on.
  std::unique_ptr<PieceReadBack> read_back_;
  TargetWatch* piece_watch_ = nullptr;  // told of each write to the piece
  bool short_write_ = false;
  bool piece_close_failed_ = false;
  std::optional<std::string> flush_error_;  // the device did not confirm a piece
};

RunOutcome SplitRun::Run() {
  cancelled_ = false;
  if (auto refusal = SettingsError(settings_)) return RefuseRun(host_, *refusal);
  block_size_ = std::min<int64_t>(settings_.max_buffer_size, settings_.split_size);
  try {
    buffer_ = AllocateBuffer(block_size_);
  } catch (const RunError& error) {
    return RefuseRun(host_, error.what());
  }
  LogRunHeader(host_, settings_.source, settings_.target, "Split", settings_.split_size, block_size_);

  host_.SetProgress(0);
  start_ = std::chrono::steady_clock::now();
  source_size_ = GetFileSize64(settings_.source);
  host_.SetCancelEnabled(true);

  RunOutcome outcome;
  try {
    source_ = RawFile::OpenForReading(settings_.source);
  } catch (const FileError& error) {
    // Nothing was opened, so there is nothing to close or verify.
    buffer_.reset();
    host_.SetCancelEnabled(false);
    LogErrorLine(host_, error.what());
    outcome.error = error.what();
    return outcome;
  }
  if (auto refusal = OutputThatIsTheSource()) {
    buffer_.reset();
    host_.SetCancelEnabled(false);
    LogErrorLine(host_, *refusal);
    outcome.error = refusal;
    return outcome;
  }
  RemoveStaleTemporaries(settings_.target);

  read_back_ = std::make_unique<PieceReadBack>(settings_.max_buffer_size, settings_.from_disk);
  std::optional<std::string> error;
  try {
    CopyPieces();
  } catch (const std::exception& raised) {
    error = raised.what();
  }
  // Cancel can only have taken effect up to here; a press during the report
  // comes too late to change this run.
  bool stopped = cancelled_.load();
  if (stopped && !error) error = kCancelledMessage;
  if (!error && total_written_ > source_size_) error = GrewMessage();

  CloseFiles(error);
  if (stopped) {
    read_back_->Abandon();  // no report will use it
  } else {
    Verify(outcome, error);
  }
  if (error) {
    LogErrorLine(host_, *error);
    outcome.cancelled = stopped && !short_write_ && *error == kCancelledMessage;
    outcome.error = std::move(error);
  }
  return outcome;
}

void SplitRun::CopyPieces() {
  const std::string source_name = ExtractFileName(settings_.source);
  int64_t piece_number = 0;
  while (total_written_ < source_size_) {
    pieces_.push_back(PiecePath(settings_.target, settings_.source, ++piece_number));
    piece_ = ReplacementFile::Create(pieces_.back());
    piece_watch_ = read_back_->BeginPiece(piece_);
    bool stopped = CopyBlocks(source_name, ExtractFileName(pieces_.back()));
    ClosePiece();
    if (short_write_) {
      throw RunError(std::string(kShortWriteMessage) + " (" + piece_.File().ShortWriteReason() + ")");
    }
    if (stopped) throw RunError(kCancelledMessage);
    if (settings_.from_disk) {
      FlushAndDropFromCache({pieces_.back()});
      read_back_->ReadWholePiece(pieces_.back());
    }
  }
}

// Fills the open piece block by block. A block never crosses the end of a
// piece, so each read feeds exactly one write; both go through the buffer's
// cache-sized window step by step. Gives true when Cancel or a
// short write stopped it.
bool SplitRun::CopyBlocks(const std::string& source_name, const std::string& piece_name) {
  const int64_t split_size = settings_.split_size;
  for (;;) {
    if (total_written_ >= source_size_) return false;
    int64_t piece_length = piece_.File().Length();
    if (piece_length >= split_size) return false;

    int64_t request = std::min(block_size_, split_size - piece_length);
    LogReadingLine(host_, source_name, request);
    BlockCopyResult block = CopyBlock(source_, piece_.File(), buffer_.get(), CopyWindowSize(block_size_),
                                      {request, piece_length, crc_register_, piece_watch_}, cancelled_,
                                      BlockReadProgress(host_, total_written_, source_size_));
    if (block.cancelled) return true;  // the block just read is not written
    int64_t bytes_read = block.bytes_read;
    if (bytes_read == 0) throw RunError(ShrunkMessage());

    host_.SetProgress(ProgressAfterRead(total_written_, static_cast<int32_t>(bytes_read), source_size_));
    LogWritingLine(host_, piece_name, bytes_read);
    if (block.write_error) std::rethrow_exception(block.write_error);
    int64_t bytes_written = block.bytes_written;
    crc_register_ = block.crc_register;
    // The disk writes each block while the next is copied, instead of all
    // pieces at the flush before the verdict.
    piece_.File().StartWriteBack(piece_length, bytes_written);
    read_back_->EndOfBlock();
    total_written_ += bytes_written;
    host_.SetProgress(ProgressPosition(total_written_, source_size_));

    if (bytes_written < bytes_read) {
      short_write_ = true;
      cancelled_ = true;
    }
    if (cancelled_) return true;
  }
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

// A piece or the manifest that would be the source itself (the same file
// through a hard or symbolic link), or nothing. Checked before anything is
// opened for writing: replacing such a name would take the source's data
// out of the folder the user sees it in.
std::optional<std::string> SplitRun::OutputThatIsTheSource() const {
  const FileStamp source = source_.Stamp();
  const int64_t count = source_size_ / settings_.split_size + (source_size_ % settings_.split_size != 0);
  std::vector<std::string> outputs = {ManifestPath(settings_.target, settings_.source)};
  for (int64_t n = 1; n <= count; ++n) outputs.push_back(PiecePath(settings_.target, settings_.source, n));
  for (const std::string& output : outputs) {
    FileStamp found = StampOfPath(output);
    if (found.exists && found.device == source.device && found.inode == source.inode) {
      return "The output file '" + output + "' is the source file '" + settings_.source +
             "' (a link to it): remove that link or choose another output folder.";
    }
  }
  return std::nullopt;
}

// Closes the piece and gives it its name, as every piece that was begun
// stays; one whose close failed too, and the verdict then fails.
void SplitRun::ClosePiece() {
  if (piece_.File().IsOpen()) read_back_->EndOfWrites(piece_.File());
  try {
    piece_.File().Close();
  } catch (const FileError&) {
    piece_close_failed_ = true;
    try {
      piece_.Commit(ReplacementFile::Flush::Later);
    } catch (const FileError&) {
      // The close's error is the one to report; the piece stays unnamed.
    }
    throw;
  }
  // The pieces are flushed together before the verdict; each one replaces
  // only a piece of an earlier split, which this split replaces anyway.
  if (piece_.Pending()) {
    piece_.Commit(ReplacementFile::Flush::Later);
    read_back_->PieceInPlace(piece_.FinalPath());
  }
}

// The first half of the closing sequence. A failing close is reported instead
// of an earlier error, as the later error of the sequence.
void SplitRun::CloseFiles(std::optional<std::string>& error) {
  buffer_.reset();
  try {
    ClosePiece();
  } catch (const FileError& raised) {
    ReplaceError(host_, error, raised.what());
  }
  try {
    source_.Close();
  } catch (const FileError& raised) {
    ReplaceError(host_, error, raised.what());
  }
  host_.SetCancelEnabled(false);
}

// The second half: report, elapsed time, manifest. An error here ends the
// sequence and replaces any earlier one.
void SplitRun::Verify(RunOutcome& outcome, std::optional<std::string>& error) {
  try {
    SplitManifest manifest{settings_.source, source_size_, settings_.split_size,
                           FinishCrc(crc_register_), 0, pieces_};
    outcome.reported = true;
    outcome.succeeded = LogVerificationReport(host_, "split", manifest.source_crc, source_size_, total_written_, [&] {
      ChecksumResult target = ProveOnDisk(outcome);
      manifest.target_crc = target.crc;
      return target;
    });
    LogElapsedTime(host_, start_);
    if (flush_error_ && !error) error = flush_error_;
    std::vector<std::string> written = {ManifestPath(settings_.target, settings_.source)};
    WriteManifest(written.front(), manifest);
    WriteSfvFile(outcome, written);
    FlushToDisk(written);
    LogEarlierPieces();
  } catch (const std::exception& raised) {
    ReplaceError(host_, error, raised.what());
  }
}

// The target checksum from the read-back, with every piece flushed to the
// device before the verdict can call the split successful.
ChecksumResult SplitRun::ProveOnDisk(RunOutcome& outcome) {
  // Pieces the copy did not finish (the one an error cut short, one that
  // could not be created) have proofs that are not settled: they are read
  // whole below, in their place.
  ReadBackResult read_back = read_back_->Finish(pieces_);
  if (settings_.from_disk) {
    // A piece that must be read again below comes from the device too.
    std::vector<std::string> finished;
    for (const std::string& path : pieces_) {
      if (StampOfPath(path).size > 0) finished.push_back(path);
    }
    try {
      FlushAndDropFromCache(finished);
    } catch (const FileError& raised) {
      flush_error_ = raised.what();
    }
  }
  ChecksumResult target = ConfirmFileProofs(read_back, settings_.max_buffer_size);
  if (target.ok) outcome.read_back = std::move(read_back.proofs);
  // A piece whose close failed may hold less than the cache we read back
  // shows, so it must not pass as a successful split.
  if (piece_close_failed_) target.ok = false;
  if (!target.ok || flush_error_) return {target.crc, false};
  try {
    FlushToDisk(pieces_);
  } catch (const FileError& raised) {
    flush_error_ = raised.what();
    target.ok = false;
  }
  return target;
}

// The SFV file, only beside a set that its verdict proved, from the CRCs its
// read-back found.
void SplitRun::WriteSfvFile(const RunOutcome& outcome, std::vector<std::string>& written) {
  if (!settings_.write_sfv || !outcome.succeeded || outcome.read_back.size() != pieces_.size()) return;
  std::vector<SfvEntry> entries;
  for (const ReadBackProof& proof : outcome.read_back) entries.push_back({ExtractFileName(proof.path), proof.crc});
  written.push_back(SfvPath(settings_.target, settings_.source));
  WriteSfv(written.back(), entries);
}

// Pieces with higher numbers from an earlier, longer split of the same name
// would join into a mix of both sets where no manifest says otherwise.
void SplitRun::LogEarlierPieces() {
  constexpr size_t kShown = 5;
  std::vector<std::string> ours;
  for (const std::string& path : pieces_) ours.push_back(ExtractFileName(path));
  std::sort(ours.begin(), ours.end());
  std::string earlier;
  size_t count = 0;
  for (const std::string& name : FindSetMembers(settings_.target, ExtractFileName(settings_.source))) {
    if (std::binary_search(ours.begin(), ours.end(), name)) continue;
    if (++count <= kShown) earlier += (earlier.empty() ? "" : ", ") + name;
  }
  if (count == 0) return;
  if (count > kShown) earlier += " and " + std::to_string(count - kShown) + " more";
  host_.AddToLog(true, "Not part of this split, left in the folder by an earlier one: " + earlier);
}

}  // namespace

RunOutcome SplitFile(const SplitSettings& settings, RunHost& host, CancelFlag& cancelled) {
  try {
    SplitRun run(settings, host, cancelled);
    return run.Run();
  } catch (const std::exception& raised) {
    // Only the host itself or memory for a log line can fail here.
    RunOutcome outcome;
    outcome.error = raised.what();
    return outcome;
  }
}

}  // namespace partiva
