#include "join/stream_join.h"

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "join/missing_pieces.h"
#include "join/piece_record.h"
#include "join/rebuilt_pieces_text.h"
#include "par2/par2_file_reader.h"
#include "par2/par2_hashing.h"
#include "par2/par2_rebuild.h"
#include "par2/par2_set_files.h"
#include "recovery/checked_piece_reader.h"
#include "recovery/recovery_original_check.h"
#include "recovery/set_opening.h"
#include "recovery/stripe_store.h"
#include "run/block_pump.h"
#include "run/run_guard.h"
#include "run/run_sequence.h"
#include "run/stream_sink.h"
#include "set/crc_diagnosis.h"
#include "set/listing_check.h"
#include "support/crc32.h"
#include "support/crc_combine.h"
#include "support/file_checksum.h"
#include "support/open_file_identity.h"
#include "support/path_parts.h"
#include "support/raw_file.h"
#include "support/run_error.h"
#include "support/set_lock.h"
#include "support/shown_text.h"
#include "support/stream_output.h"
#include "support/work_folder_scan.h"

namespace partiva {
namespace {

// The bytes of a piece's rebuilt slices that a stream join holds at a time.
constexpr int64_t kPar2Window = int64_t{64} << 20;

class StreamJoinRun {
 public:
  StreamJoinRun(const StreamJoinSettings& settings, RunHost& host, const CancelFlag& cancel_request)
      : settings_(settings),
        run_(host, cancel_request, "join"),
        out_(settings.output_stream, kStandardOutputName, &cancel_request),
        sink_(out_) {}

  RunOutcome Execute();

 private:
  const PieceSet& Set() const { return opened_.set; }
  std::optional<std::string> Refusal() const;
  std::optional<std::string> OutputIsAFileOfTheSet() const;
  StreamCheck Mode() const;
  int64_t PieceSizeShown() const;
  int64_t StripeSize() const;
  void Join(StreamCheck mode);
  void JoinThroughRecovery();
  bool RecoveryMatchesTheLists();
  void JoinWithManifest();
  void JoinWithSfv();
  PieceRecord RecordPiece(const SetPiece& piece, int64_t& done);
  void WriteRecordedPiece(const SetPiece& piece, const PieceRecord& record);
  void PumpPiece(PumpPass pass, int64_t length);
  void LogRebuilt(CheckedPieceReader& reader, int64_t piece);
  bool Par2MayRebuild() const;
  bool PrepareFromPar2();
  bool RebuildsFromPar2(const SetPiece& piece) const;
  PieceSet SetAsRebuilt() const;
  PieceRecord RecordRebuilt(const SetPiece& piece, int64_t& done, std::vector<std::string>& faults);
  void WriteRebuiltPiece(const SetPiece& piece, const PieceRecord& record);
  std::vector<std::string> ManifestFaults(const std::vector<PieceRecord>& records);
  void StopIfCancelled();
  void CheckTheWhole();
  std::string Basis() const;
  std::string Verdict() const;

  const StreamJoinSettings& settings_;
  RunSequence run_;
  StreamOutput out_;
  StreamSink sink_;
  OpenedSet opened_;
  std::optional<StripeStore> stripes_;
  // What the PAR2 files beside the set rebuild of pieces that are missing,
  // cut or damaged, where there are no recovery pieces: each is rebuilt once
  // before anything goes out and held against its description and the
  // lists, then again, slice by slice, as it is written.
  std::unique_ptr<Par2Rebuild> par2_;
  std::vector<uint8_t> stripe_;       // the pump's buffer: one stripe
  int64_t total_ = 0;                 // the bytes the stream is to have
  int64_t counted_ = 0;               // the bytes of the pieces that went out whole
  uint32_t counted_crc_ = kCrcStart;  // the register over those bytes
};

RunOutcome StreamJoinRun::Execute() {
  opened_ = OpenSet(settings_.source);
  if (!opened_.error.empty()) {
    run_.Refuse(opened_.error);
    return run_.Finish();
  }
  stripe_.resize(static_cast<size_t>(StripeSize()));
  run_.Begin(settings_.source, kStandardOutputName, "Join", PieceSizeShown(), StripeSize());
  for (const RefusedRecoveryPiece& refused : opened_.recovery.refused) {
    run_.Host().AddToLog(true, refused.stray ? refused.Text() : "Recovery piece refused: " + refused.Text());
  }
  if (auto refusal = Refusal()) {
    run_.Error(*refusal);
    run_.NoteCancel();
    return run_.Finish();
  }
  try {
    Join(Mode());
  } catch (const RunCancelled&) {
    run_.NoteCancel();
  } catch (const std::exception& error) {
    run_.Error(error.what());
  }
  if (!run_.Failed()) run_.NoteCancel();
  const bool passed = !run_.Failed();
  if (!passed) {
    run_.NoteBeforeErrorLine("A join into standard output keeps nothing for a resume: a stream cannot be read again.");
  }
  // The verdict says how much went out also after an error: the reader
  // has that much, and no more of it can be trusted to be whole.
  return run_.FinishCheck(passed, Verdict(), true);
}

// Why the set must not be joined into the stream, or nothing.
std::optional<std::string> StreamJoinRun::Refusal() const {
  const PieceSet& set = Set();
  if (auto refusal = OutputIsAFileOfTheSet()) return refusal;
  if (const std::optional<SetWriter> writer = FindSetWriter(set.folder, set.stem)) {
    return SetBusyText(set.stem, writer->Text()) + ": join it once that run has ended.";
  }
  if (!set.listing_error.empty()) return set.JoinProblem();
  if (opened_.recovery.Usable()) return std::nullopt;  // missing pieces are weighed against them later
  if (auto problem = set.JoinProblem(); problem && !(Par2MayRebuild() && set.Listed())) return problem;
  if (!set.Listed()) {
    return "The set of '" + settings_.source + "' has no manifest, SFV file or recovery pieces: nothing can check " +
           "its bytes before they are written to standard output. Join it into a file instead.";
  }
  return std::nullopt;
}

// Every file the run may read, against the stream it writes: written into
// one of them, the stream would overwrite the set it is checking.
std::optional<std::string> StreamJoinRun::OutputIsAFileOfTheSet() const {
  const PieceSet& set = Set();
  std::vector<std::string> read = {settings_.source};
  for (const SetPiece& piece : set.pieces) read.push_back(set.folder + piece.name);
  for (const std::string& name : set.recovery_names) read.push_back(set.folder + name);
  for (const std::string& list : {set.manifest_path, set.sfv_path}) {
    if (!list.empty()) read.push_back(list);
  }
  const std::optional<std::string> same = PathOpenAs(settings_.output_stream, read);
  if (!same) return std::nullopt;
  return "standard output is '" + EscapeControlCharacters(ExtractFileName(*same)) +
         "', a file of the set: write it elsewhere";
}

StreamCheck StreamJoinRun::Mode() const {
  if (opened_.recovery.Usable()) return StreamCheck::kRecoveryStripes;
  return Set().manifest ? StreamCheck::kManifestPass : StreamCheck::kSfvPieces;
}

int64_t StreamJoinRun::PieceSizeShown() const {
  if (opened_.recovery.Usable()) return opened_.recovery.header->layout.piece_size;
  return Set().pieces.empty() ? 0 : Set().pieces.front().size;
}

// The stretch each check holds: the recovery pieces' stripe, which grows
// past 1 MiB only for pieces of more than 64 GiB, or the 1 MiB of the lists'
// first pass.
int64_t StreamJoinRun::StripeSize() const {
  if (opened_.recovery.Usable()) return opened_.recovery.header->layout.stripe_size;
  return kStreamStripeSize;
}

void StreamJoinRun::Join(StreamCheck mode) {
  switch (mode) {
    case StreamCheck::kRecoveryStripes:
      return JoinThroughRecovery();
    case StreamCheck::kManifestPass:
      return JoinWithManifest();
    case StreamCheck::kSfvPieces:
      return JoinWithSfv();
  }
}

// Each stripe is held against the header's CRC, and rebuilt from the other
// pieces of its group when it is missing or bad, before any of it goes out.
void StreamJoinRun::JoinThroughRecovery() {
  stripes_.emplace(opened_.recovery);
  const RecoveryLayout& layout = stripes_->Layout();
  run_.Host().AddToLog(true, "Recovery pieces: " + std::to_string(opened_.recovery.Found()) + " of " +
                                 std::to_string(layout.TotalRecoveryPieces()) + " found; each stripe is checked, " +
                                 "and rebuilt where it is missing or damaged, before it is written.");
  if (auto problem = MissingPiecesProblem(*stripes_, run_.Host())) throw RunError(*problem);
  if (!RecoveryMatchesTheLists()) return;
  total_ = layout.original_size;
  run_.BeginPhase(RunPhase::kCopying, total_);
  for (int64_t piece = 0; piece < layout.data_count; ++piece) {
    CheckedPieceReader reader(*stripes_, piece);
    PumpPass pass;
    pass.source = [&reader](uint8_t* buffer, int64_t count) { return reader.Read(buffer, count); };
    pass.source_name = stripes_->NameOf(piece);
    // The reader holds each stripe against the header's CRC-32, rebuilt
    // where it must be, before it gives any byte of it: a check of the
    // pump's would take the same CRC of the same bytes again.
    PumpPiece(std::move(pass), reader.Length());
    LogRebuilt(reader, piece);
  }
  CheckTheWhole();
}

void StreamJoinRun::LogRebuilt(CheckedPieceReader& reader, int64_t piece) {
  if (std::vector<int64_t> rebuilt = reader.TakeRebuilt(); !rebuilt.empty()) {
    run_.Host().AddToLog(true, RebuiltStripesLine(*stripes_, piece, rebuilt));
  }
}

// Every piece that goes out, read or rebuilt, has the header's CRC for each
// of its stripes, and so the CRC-32 those make. Held against the lists
// here, before the first byte, they stop a header the lists contradict for
// a piece that is missing, damaged, or read as the header gives it (a piece
// that has its list's CRC-32 disproved the header when the set was opened).
bool StreamJoinRun::RecoveryMatchesTheLists() {
  const RecoveryLayout& layout = stripes_->Layout();
  const RecoveryHeader& header = stripes_->Header();
  std::vector<std::string> faults = OriginalListingFaults(Set(), "The original as the recovery pieces give it",
                                                          layout.original_size, header.source_crc);
  const CrcCombiner whole_stripe(layout.stripe_size);
  for (int64_t piece = 0; piece < layout.data_count; ++piece) {
    for (std::string& fault :
         PieceListingFaults(Set(), stripes_->NameOf(piece), "as the recovery pieces give it",
                            layout.DataPieceLength(piece), HeaderPieceCrc(header, piece, whole_stripe))) {
      faults.push_back(std::move(fault));
    }
  }
  if (faults.empty()) return true;
  run_.CheckFailed(faults, "The recovery pieces do not match " + Set().ListNames() + ", nothing was written");
  return false;
}

// The whole set is read and held against the manifest (and the SFV file)
// before its first byte goes out; then each stripe goes out once it is
// read again with the CRC the first pass found.
void StreamJoinRun::JoinWithManifest() {
  const PieceSet& set = Set();
  if (set.JoinProblem() && !PrepareFromPar2()) throw RunError(*set.JoinProblem());
  for (const SetPiece& piece : set.pieces) total_ += piece.found ? piece.size : piece.listed_size.value_or(0);
  run_.Host().AddToLog(true, "Checking the set against " + set.ListNames() + " before anything is written.");
  run_.BeginPhase(RunPhase::kCheckingSet, total_);
  std::vector<PieceRecord> records;
  std::vector<std::string> faults;
  int64_t done = 0;
  for (const SetPiece& piece : set.pieces) {
    records.push_back(RebuildsFromPar2(piece) ? RecordRebuilt(piece, done, faults) : RecordPiece(piece, done));
  }
  if (faults.empty()) faults = ManifestFaults(records);
  // Damage that only the copy's CRC-32s show: the PAR2 files may rebuild
  // the damaged pieces, and the set is held against the lists again.
  if (!faults.empty() && !par2_ && Par2MayRebuild() && PrepareFromPar2()) {
    faults.clear();
    for (size_t i = 0; i < set.pieces.size(); ++i) {
      if (RebuildsFromPar2(set.pieces[i])) records[i] = RecordRebuilt(set.pieces[i], done, faults);
    }
    if (faults.empty()) faults = ManifestFaults(records);
  }
  if (!faults.empty()) {
    run_.CheckFailed(faults, "The set does not match " + set.ListNames() + ", nothing was written");
    return;
  }
  run_.Host().AddToLog(true, "The set matches " + set.ListNames() + "; each stripe is checked again as it is written.");
  total_ = 0;
  for (const PieceRecord& record : records) total_ += record.size;
  run_.BeginPhase(RunPhase::kCopying, total_);
  for (size_t i = 0; i < set.pieces.size(); ++i) {
    if (RebuildsFromPar2(set.pieces[i])) {
      WriteRebuiltPiece(set.pieces[i], records[i]);
    } else {
      WriteRecordedPiece(set.pieces[i], records[i]);
    }
  }
  CheckTheWhole();
}

// The records of the first pass against the manifest and SFV file; the notes
// are logged.
std::vector<std::string> StreamJoinRun::ManifestFaults(const std::vector<PieceRecord>& records) {
  const PieceSet set = SetAsRebuilt();
  std::vector<std::optional<uint32_t>> crcs;
  uint32_t whole = 0;  // the CRC-32 of no bytes, finished
  int64_t size = 0;
  for (const PieceRecord& record : records) {
    crcs.push_back(record.crc);
    whole = CombineCrc(whole, record.crc, record.size);
    size += record.size;
  }
  std::vector<std::string> faults = OriginalListingFaults(set, "The set", size, whole);
  for (const CrcFinding& finding : DiagnoseSetCrcs(set, crcs)) {
    if (finding.fault == CrcFault::Damaged) {
      faults.push_back(finding.text);
    } else {
      run_.Host().AddToLog(true, finding.text);
    }
  }
  return faults;
}

// Each piece is read whole against its SFV entry before its first byte
// goes out.
void StreamJoinRun::JoinWithSfv() {
  const PieceSet& set = Set();
  if (set.JoinProblem() && !PrepareFromPar2()) throw RunError(*set.JoinProblem());
  // The pieces that are rebuilt are held against their descriptions and the
  // SFV file before the first byte goes out.
  std::map<std::string, PieceRecord> rebuilt;
  std::vector<std::string> faults;
  int64_t checked = 0;
  if (par2_) {
    int64_t to_check = 0;
    for (const SetPiece& piece : set.pieces) to_check += par2_->DescribedLength(piece.name).value_or(0);
    run_.BeginPhase(RunPhase::kCheckingSet, to_check);
  }
  for (const SetPiece& piece : set.pieces) {
    if (RebuildsFromPar2(piece)) rebuilt[piece.name] = RecordRebuilt(piece, checked, faults);
  }
  if (!faults.empty()) {
    run_.CheckFailed(faults, "The rebuilt pieces do not match " + set.ListNames() + ", nothing was written");
    return;
  }
  for (const SetPiece& piece : set.pieces)
    total_ += rebuilt.contains(piece.name) ? rebuilt[piece.name].size : piece.size;
  run_.Host().AddToLog(true, "Each piece is checked against " + set.ListNames() + " before it is written.");
  run_.BeginPhase(RunPhase::kCopying, total_);
  for (const SetPiece& piece : set.pieces) {
    if (rebuilt.contains(piece.name)) {
      WriteRebuiltPiece(piece, rebuilt[piece.name]);
      continue;
    }
    int64_t done = 0;
    const PieceRecord record = RecordPiece(piece, done);
    if (std::vector<std::string> faults = PieceListingFaults(set, piece.name, "read", record.size, record.crc);
        !faults.empty()) {
      // None of it went out: the PAR2 files may rebuild it.
      if ((par2_ || PrepareFromPar2()) && RebuildsFromPar2(piece)) {
        for (const std::string& fault : faults) run_.Host().AddToLog(true, fault);
        faults.clear();
        done = counted_;  // the copy's progress, which the rebuild carries on
        const PieceRecord again = RecordRebuilt(piece, done, faults);
        if (faults.empty()) {
          WriteRebuiltPiece(piece, again);
          continue;
        }
      }
      run_.CheckFailed(faults, piece.name + " does not match " + set.ListNames());
      return;
    }
    WriteRecordedPiece(piece, record);
  }
}

// Reads the piece whole, recording its stripes' CRCs; done counts the bytes
// read for the phase.
PieceRecord StreamJoinRun::RecordPiece(const SetPiece& piece, int64_t& done) {
  RawFile file = RawFile::OpenForReading(Set().folder + piece.name);
  PieceRecord record;
  uint32_t whole = kCrcStart;
  int64_t got = 0;
  do {
    got = file.Read(stripe_.data(), kStreamStripeSize);
    if (got == 0 && record.size > 0) break;
    record.stripes.push_back(CrcOfBlock(stripe_.data(), static_cast<size_t>(got)));
    whole = UpdateCrcBlock(stripe_.data(), static_cast<size_t>(got), whole);
    record.size += got;
    done += got;
    if (run_.Reason() == StopReason::kNone) run_.PhaseProgress(done);
    StopIfCancelled();
  } while (got == kStreamStripeSize);
  record.crc = FinishCrc(whole);
  file.Close();
  return record;
}

// Reads the piece again and writes each stripe that has the CRC the first
// pass found; at the first that does not, the stream stops.
void StreamJoinRun::WriteRecordedPiece(const SetPiece& piece, const PieceRecord& record) {
  RawFile file = RawFile::OpenForReading(Set().folder + piece.name);
  PumpPass pass;
  pass.source = RecordedPieceSource(file, piece.name);
  pass.source_name = piece.name;
  pass.check = RecordedStripesCheck(record, piece.name);
  PumpPiece(std::move(pass), record.size);
  file.Close();
}

// A piece goes out as one block of the pump, read through one stripe:
// its Reading and Writing lines name the whole piece, and every step is a
// stripe, held to its CRC-32 (by the pass's check or its reader) before it
// is written. Cancel, or a write that fell short (the run has its
// message), ends the join there.
void StreamJoinRun::PumpPiece(PumpPass pass, int64_t length) {
  pass.next_request = [length](int64_t read_so_far) { return length - read_so_far; };
  BlockPump pump(run_, stripe_.data(), static_cast<int64_t>(stripe_.size()));
  if (pump.Pump(pass, sink_, {counted_, counted_crc_, total_}) != PumpEnd::kStopped) return;
  StopIfCancelled();
  throw RunError(sink_.ShortWriteMessage());
}

// A set that lacks pieces, or whose pieces the lists prove damaged, and that
// has no recovery pieces but PAR2 files.
bool StreamJoinRun::Par2MayRebuild() const {
  const PieceSet& set = Set();
  return set.listing_error.empty() && !opened_.recovery.Usable() && !Par2FilesOf(set.folder, set.stem).empty();
}

// Checks the pieces against the PAR2 files and chooses what they rebuild;
// false, having logged why, when they rebuild nothing.
bool StreamJoinRun::PrepareFromPar2() {
  if (!Par2MayRebuild()) return false;
  par2_ = std::make_unique<Par2Rebuild>(
      run_, Set(),
      [](const std::string&) -> ReplacementFile { throw std::logic_error("a stream join writes no file"); },
      "cannot be rebuilt from the PAR2 files");
  par2_->RebuildPiecesOnly();
  try {
    if (par2_->Prepare() && !par2_->NothingToRebuild()) return true;
  } catch (const Par2RebuildStopped&) {
    StopIfCancelled();
  }
  par2_.reset();
  return false;
}

bool StreamJoinRun::RebuildsFromPar2(const SetPiece& piece) const { return par2_ && par2_->Rebuilds(piece.name); }

// The set as the stream gives it: every piece rebuilt there, of its
// described length.
PieceSet StreamJoinRun::SetAsRebuilt() const {
  PieceSet set = Set();
  for (SetPiece& piece : set.pieces) {
    if (!RebuildsFromPar2(piece)) continue;
    piece.found = true;
    piece.regular = true;
    piece.size = par2_->DescribedLength(piece.name).value_or(0);
  }
  return set;
}

// The first pass over a piece that the PAR2 files rebuild: every slice
// checked, the whole held against its description and the lists, its
// stripes recorded for the second pass; nothing goes out.
PieceRecord StreamJoinRun::RecordRebuilt(const SetPiece& piece, int64_t& done, std::vector<std::string>& faults) {
  const size_t f = *par2_->FileOf(piece.name);
  Par2Hooks hooks{[&](int64_t bytes) { run_.PhaseProgress(done += bytes); }, run_.CancelHook()};
  Par2FileReader reader(par2_->Reading(), f, kPar2Window, hooks);
  PieceRecord record;
  uint32_t whole = kCrcStart;
  Par2FileDigests digests;
  try {
    while (const int64_t got = reader.Read(stripe_.data(), kStreamStripeSize)) {
      record.stripes.push_back(CrcOfBlock(stripe_.data(), static_cast<size_t>(got)));
      whole = UpdateCrcBlock(stripe_.data(), static_cast<size_t>(got), whole);
      digests.Update(stripe_.data(), static_cast<size_t>(got));
      record.size += got;
    }
  } catch (const Par2Stopped&) {
    StopIfCancelled();
    throw;
  }
  if (record.stripes.empty()) record.stripes.push_back(CrcOfBlock(stripe_.data(), 0));
  record.crc = FinishCrc(whole);
  Par2File read;
  digests.Finish(read);
  const std::string name = EscapeControlCharacters(piece.name);
  if (!MatchesPar2Description(read, par2_->Reading().reading.set->files[f])) {
    faults.push_back(name + ": rebuilt, it is not as its PAR2 files describe it");
  }
  for (std::string& fault : PieceListingFaults(Set(), piece.name, "rebuilt", record.size, record.crc)) {
    faults.push_back(std::move(fault));
  }
  run_.Host().AddToLog(true, name + ": rebuilt from the PAR2 files and checked, " + std::to_string(record.size) +
                                 " bytes; it is rebuilt again as it is written");
  return record;
}

// The second pass: the piece rebuilt again, each slice held against its
// checksums and each stripe against the first pass's CRC-32 before it goes
// out.
void StreamJoinRun::WriteRebuiltPiece(const SetPiece& piece, const PieceRecord& record) {
  Par2Hooks hooks{[](int64_t) {}, run_.CancelHook()};
  Par2FileReader reader(par2_->Reading(), *par2_->FileOf(piece.name), kPar2Window, hooks);
  PumpPass pass;
  pass.source = [&reader](uint8_t* buffer, int64_t count) { return reader.Read(buffer, count); };
  pass.source_name = piece.name;
  pass.check = RecordedStripesCheck(record, piece.name);
  try {
    PumpPiece(std::move(pass), record.size);
  } catch (const Par2Stopped&) {
    StopIfCancelled();
    throw RunError("the rebuild of " + EscapeControlCharacters(piece.name) + " stopped");
  }
}

void StreamJoinRun::StopIfCancelled() {
  run_.NoteCancel();
  if (run_.Cancelled()) throw RunCancelled{};
}

// What went out against the original's size and CRC-32 as the recovery
// header and the manifest give them.
void StreamJoinRun::CheckTheWhole() {
  // Every piece went out whole by now: the counted register is over every
  // byte that went out.
  const int64_t size = out_.Written();
  const uint32_t crc = FinishCrc(counted_crc_);
  std::vector<std::string> faults;
  if (stripes_) faults = RecoveryOriginalFaults(stripes_->Header(), "The stream", size, crc);
  for (std::string& fault : OriginalListingFaults(Set(), "The stream", size, crc)) faults.push_back(std::move(fault));
  if (faults.empty()) {
    run_.Host().AddToLog(true, "The stream matches " + Basis() + ": the original's size and checksums.");
  } else {
    run_.CheckFailed(faults, "The stream does not match " + Basis());
  }
}

// What the bytes were checked against, for the log.
std::string StreamJoinRun::Basis() const {
  if (!stripes_) return Set().ListNames();
  return Set().Listed() ? "the recovery pieces and " + Set().ListNames() : "the recovery pieces";
}

std::string StreamJoinRun::Verdict() const {
  const int64_t written = out_.Written();
  if (!run_.Failed()) {
    return "Every byte written to standard output (" + std::to_string(written) + " bytes) was checked against " +
           Basis() + ", join SUCCESSFUL!";
  }
  if (written == 0) return "Nothing was written to standard output, join FAILED!";
  return "Standard output stopped after " + std::to_string(written) + " bytes, join FAILED!";
}

}  // namespace

RunOutcome JoinToStream(const StreamJoinSettings& settings, RunHost& host, CancelFlag& cancelled) {
  return GuardRun(host, [&] { return StreamJoinRun(settings, host, cancelled).Execute(); });
}

}  // namespace partiva
