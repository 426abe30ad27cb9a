#include "par2/par2_rebuild.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "par2/par2_files_read_back.h"
#include "par2/par2_hashing.h"
#include "par2/par2_trust.h"
#include "run/disk_wait.h"
#include "run/run_phase.h"
#include "set/listing_check.h"
#include "set/recovery_piece_names.h"
#include "support/disk_flush.h"
#include "support/file_error.h"
#include "support/path_parts.h"
#include "support/raw_file.h"
#include "support/shown_text.h"
#include "support/usable_cores.h"
#include "support/work_team.h"

namespace partiva {
namespace {

// The buffers of the slices copied side by side: one slice each.
constexpr int64_t kCopyBuffers = int64_t{128} << 20;

// A name the rebuild may write: a piece or a recovery piece of the set, never
// a name a PAR2 file could make point elsewhere.
bool IsSetMember(const std::string& name, const std::string& stem) {
  return IsPieceOf(name, stem) || RecoveryPieceNumber(name, stem) > 0;
}

// A name that stays in the set's folder: no separator, no dot folder.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

std::string Plural(int64_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// Every slice where the scan found it; a slice of a file being rewritten that
// lies in another place than its own is used there, as it is.
Par2DecodeRequest Par2RequestOf(const Par2CheckReading& reading) {
  const Par2Set& set = *reading.reading.set;
  Par2DecodeRequest request;
  request.slice_size = set.slice_size;
  for (size_t f = 0; f < set.files.size(); ++f) {
    for (size_t s = 0; s < set.files[f].slices.size(); ++s) {
      const std::optional<Par2SlicePlace>& place = reading.scan.places[f][s];
      if (!place) {
        request.inputs.emplace_back();
        continue;
      }
      const std::string& path = reading.files[place->scanned].path;
      request.inputs.push_back(
          Par2SliceAt{path, ExtractFileName(path), place->offset, set.DataInSlice(f, static_cast<int64_t>(s))});
    }
  }
  for (const Par2RecoverySlice& slice : reading.reading.recovery) {
    const std::string& path = reading.paths[slice.source];
    request.recovery.push_back({slice.exponent, {path, ExtractFileName(path), slice.data_offset, set.slice_size}});
  }
  return request;
}

bool MatchesPar2Description(const Par2File& read, const Par2File& want) {
  return read.length == want.length && read.md5 == want.md5 && read.md5_16k == want.md5_16k;
}

std::optional<size_t> Par2Rebuild::FileOf(const std::string& name) const {
  for (size_t f = 0; f < par2_->files.size(); ++f) {
    if (par2_->files[f].name == name) return f;
  }
  return std::nullopt;
}

Par2Rebuild::Par2Rebuild(RunSequence& run, const PieceSet& set, Par2FileMaker make_file, std::string how)
    : run_(run), set_(set), make_file_(std::move(make_file)), how_(std::move(how)) {}

bool Par2Rebuild::Prepare() {
  if (!ReadAndWeigh()) return false;
  if (!check_->uncovered.empty()) {
    std::string names;
    for (size_t i = 0; i < check_->uncovered.size(); ++i) {
      if (i > 0) names += i + 1 == check_->uncovered.size() ? " and " : ", ";
      names += EscapeControlCharacters(check_->uncovered[i]);
    }
    Refuse("the PAR2 files do not describe " + names + ", so they cannot rebuild it");
    return false;
  }
  ScanOtherDescribed();
  ChooseTargets();
  return targets_.empty() || EnoughRecoverySlices(Par2RequestOf(kept_));
}

bool Par2Rebuild::Rebuilds(const std::string& name) const {
  return std::any_of(targets_.begin(), targets_.end(), [&](size_t f) { return par2_->files[f].name == name; });
}

bool Par2Rebuild::RebuildAndProve() {
  if (!Rebuild(Par2RequestOf(kept_))) return false;
  CopyFoundSlices();
  LogRebuilt();
  return ProveFixes();
}

std::vector<ReplacementFile*> Par2Rebuild::FilesByName() {
  std::vector<ReplacementFile*> files;
  for (size_t f : FixesByName()) files.push_back(&fixes_.at(f));
  return files;
}

std::optional<int64_t> Par2Rebuild::DescribedLength(const std::string& name) const {
  const std::optional<size_t> f = FileOf(name);
  if (!f) return std::nullopt;
  return par2_->files[*f].length;
}

ReplacementFile* Par2Rebuild::FileFor(const std::string& name) {
  for (auto& [f, fix] : fixes_) {
    if (par2_->files[f].name == name) return &fix;
  }
  return nullptr;
}

void Par2Rebuild::Refuse(const std::string& why) { Log(how_ + ": " + why); }

// The pieces checked against the PAR2 files, and those files held against
// the set's lists: PAR2 files made for another version of the set rebuild
// nothing. False when there is nothing usable to rebuild from (logged).
bool Par2Rebuild::ReadAndWeigh() {
  const std::vector<std::string> files = Par2FilesOf(set_.folder, set_.stem);
  Log(Par2CheckingLine(files));
  int64_t total = 0;
  for (const SetPiece& piece : set_.pieces) total += piece.found ? std::max<int64_t>(piece.size, 0) : 0;
  run_.BeginPhase(RunPhase::kCheckingPar2, total);
  Par2CheckHooks hooks{[this](int64_t bytes) { Progress(bytes); }, run_.CancelHook()};
  check_ = CheckSetAgainstPar2(set_.folder, set_.stem, hooks, &kept_);
  StopIfCancelled();
  if (!check_) throw RunError("no PAR2 files of '" + set_.stem + "' beside the set");
  WeighPar2Check(*check_, set_, std::vector<std::optional<uint32_t>>(set_.pieces.size()));
  for (const std::string& problem : check_->problems) Log(problem);
  for (const Par2PieceFinding& finding : check_->findings) Log(finding.text);
  if (!check_->usable || !kept_.reading.set) {
    Refuse("the PAR2 files of " + EscapeControlCharacters(set_.stem) + " cannot be used");
    return false;
  }
  par2_ = &*kept_.reading.set;
  return true;
}

// The check reads only the pieces; a PAR2 set made over more of the folder
// (its recovery pieces, its lists) has those files' slices there too.
void Par2Rebuild::ScanOtherDescribed() {
  std::vector<Par2ScanFile> others;
  for (size_t f = 0; f < par2_->files.size(); ++f) {
    const std::string& name = par2_->files[f].name;
    struct stat info {};
    if (IsPieceOf(name, set_.stem) || !IsPlainName(name)) continue;
    if (::lstat((set_.folder + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    others.push_back({set_.folder + name, f});
  }
  if (others.empty()) return;
  std::optional<Par2SliceScan> scan =
      ScanForPar2Slices(*par2_, others, {[this](int64_t bytes) { Progress(bytes); }, run_.CancelHook()});
  StopIfCancelled();
  if (!scan) throw Par2RebuildStopped{};
  const size_t first = kept_.files.size();
  for (size_t i = 0; i < others.size(); ++i) {
    kept_.files.push_back(others[i]);
    kept_.sizes.push_back(scan->scanned[i].length);
    kept_.scan.scanned.push_back(scan->scanned[i]);
  }
  for (size_t f = 0; f < par2_->files.size(); ++f) {
    for (size_t s = 0; s < scan->places[f].size(); ++s) {
      std::optional<Par2SlicePlace>& place = kept_.scan.places[f][s];
      const std::optional<Par2SlicePlace>& found = scan->places[f][s];
      if (place || !found) continue;
      // Where its own file holds it, as the check would have put it.
      place = Par2SlicePlace{first + found->scanned, found->offset};
    }
  }
}

// Whether file f of the PAR2 set is there as described: of its length, read
// to its end, every slice in its own place.
bool Par2Rebuild::IsGood(size_t f) const {
  const Par2File& file = par2_->files[f];
  for (size_t i = 0; i < kept_.files.size(); ++i) {
    if (kept_.files[i].described != f) continue;
    if (kept_.sizes[i] != file.length || !kept_.scan.scanned[i].error.empty()) return false;
    for (size_t s = 0; s < file.slices.size(); ++s) {
      const std::optional<Par2SlicePlace>& place = kept_.scan.places[f][s];
      if (!place || place->scanned != i || place->offset != static_cast<int64_t>(s) * par2_->slice_size) return false;
    }
    return true;
  }
  return false;
}

void Par2Rebuild::ChooseTargets() {
  for (size_t f = 0; f < par2_->files.size(); ++f) {
    const std::string& name = par2_->files[f].name;
    if (!IsSetMember(name, set_.stem) || IsGood(f)) continue;
    if (pieces_only_ && !IsPieceOf(name, set_.stem)) continue;
    targets_.push_back(f);
    // The check names the pieces; the recovery pieces are named here.
    if (!IsPieceOf(name, set_.stem)) Log(EscapeControlCharacters(name) + ": not as its PAR2 files describe it");
  }
}

// "3 slices are lost and the PAR2 files hold 2 recovery slices"
std::string Par2Rebuild::CountsText(const Par2DecodeRequest& request) {
  const auto missing = static_cast<int64_t>(Par2MissingSlices(request).size());
  const auto offered = static_cast<int64_t>(request.recovery.size());
  return Plural(missing, "slice is", "slices are") + " lost and the PAR2 files hold " +
         Plural(offered, "recovery slice", "recovery slices");
}

bool Par2Rebuild::EnoughRecoverySlices(const Par2DecodeRequest& request) {
  if (Par2MissingSlices(request).size() <= request.recovery.size()) return true;
  Refuse(CountsText(request));
  return false;
}

// Rebuilds every lost slice of the set into the new files; false, having
// written nothing, when the recovery slices cannot rebuild them.
bool Par2Rebuild::Rebuild(const Par2DecodeRequest& request) {
  if (!EnoughRecoverySlices(request)) return false;
  const std::string counts = CountsText(request);
  for (size_t f = 0; f < par2_->files.size(); ++f)
    file_of_slice_.insert(file_of_slice_.end(), par2_->files[f].slices.size(), f);
  for (size_t f : targets_) fixes_.emplace(f, make_file_(par2_->files[f].name));
  for (const int64_t index : Par2MissingSlices(request)) hashing_.emplace(index, SliceHash{});
  int64_t present = 0;
  for (const auto& input : request.inputs) present += input ? input->length : 0;
  done_ = 0;
  run_.BeginPhase(RunPhase::kRebuilding, present);
  Par2Hooks hooks{[this](int64_t bytes) { Progress(bytes); }, run_.CancelHook()};
  std::optional<Par2Rebuilt> rebuilt;
  try {
    Par2DecodeRequest side_by_side = request;
    side_by_side.write_side_by_side = true;
    rebuilt = RebuildPar2Slices(
        side_by_side,
        [this](int64_t index, int64_t offset, std::span<const uint8_t> bytes) { TakeRebuilt(index, offset, bytes); },
        hooks);
  } catch (const Par2Stopped&) {
    StopIfCancelled();
    throw Par2RebuildStopped{};
  }
  if (!rebuilt) {
    Refuse(counts + ", too few of them independent to rebuild them");
    return false;
  }
  Log("Rebuilt " + Plural(static_cast<int64_t>(rebuilt->slices.size()), "slice", "slices") + " from " +
      Plural(static_cast<int64_t>(rebuilt->exponents.size()), "recovery slice", "recovery slices"));
  return true;
}

// A stretch of a rebuilt slice: checked against the slice's checksums once
// it is whole, and written where the slice belongs when its file is rewritten.
void Par2Rebuild::TakeRebuilt(int64_t index, int64_t offset, std::span<const uint8_t> bytes) {
  const size_t f = file_of_slice_[static_cast<size_t>(index)];
  const int64_t slice = index - par2_->FirstSliceOf(f);
  // Every slice's entry was made before the decoder began: threads that
  // take different slices at once only look the map up.
  SliceHash& hash = hashing_.at(index);
  hash.md5.Update(bytes.data(), bytes.size());
  hash.crc_register = UpdateCrcBlock(bytes.data(), bytes.size(), hash.crc_register);
  const int64_t end = offset + static_cast<int64_t>(bytes.size());
  if (fixes_.contains(f)) {
    const int64_t data = par2_->DataInSlice(f, slice);
    if (offset < data) Write(f, bytes.data(), std::min(end, data) - offset, slice * par2_->slice_size + offset);
  }
  if (end < par2_->slice_size) return;
  const Par2SliceChecksum got{hash.md5.Finish(), FinishCrc(hash.crc_register)};
  if (got != par2_->files[f].slices[static_cast<size_t>(slice)]) {
    throw RunError("slice " + std::to_string(slice + 1) + " of " + EscapeControlCharacters(par2_->files[f].name) +
                   " was rebuilt with other checksums than its PAR2 files give");
  }
  const std::lock_guard lock(take_lock_);
  ++rebuilt_slices_[f];
}

// The slices of the rewritten files that the scan found: copied from where
// they lie, each checked again on the way, since the set may change under
// the run. Each slice is its own task, on as many threads as their buffers
// allow.
void Par2Rebuild::CopyFoundSlices() {
  struct Found {
    size_t file;
    size_t slice;
    Par2SlicePlace place;
  };
  std::vector<Found> found;
  std::map<size_t, RawFile> open;
  for (const auto& [f, fix] : fixes_) {
    for (size_t s = 0; s < par2_->files[f].slices.size(); ++s) {
      const std::optional<Par2SlicePlace>& place = kept_.scan.places[f][s];
      if (!place) continue;
      found.push_back({f, s, *place});
      if (!open.contains(place->scanned)) {
        open.emplace(place->scanned, RawFile::OpenForReading(kept_.files[place->scanned].path));
      }
    }
  }
  if (found.empty()) return;
  const int64_t by_memory = std::max<int64_t>(1, kCopyBuffers / par2_->slice_size);
  const auto threads =
      static_cast<int>(std::min({int64_t{ThreadsOrUsableCores(0)}, by_memory, static_cast<int64_t>(found.size())}));
  std::vector<std::vector<uint8_t>> buffers(static_cast<size_t>(threads));
  std::atomic<bool> stop = false;
  std::atomic<size_t> next = 0;
  auto copy = [&](std::vector<uint8_t>& slice) {
    slice.resize(static_cast<size_t>(par2_->slice_size));
    for (size_t i; !stop && (i = next++) < found.size();) {
      const Found& it = found[i];
      const Par2File& file = par2_->files[it.file];
      const int64_t length = par2_->DataInSlice(it.file, static_cast<int64_t>(it.slice));
      std::fill(slice.begin(), slice.end(), uint8_t{0});
      if (open.at(it.place.scanned).ReadAt(slice.data(), length, it.place.offset) != length ||
          Par2SliceChecksumOf(slice.data(), slice.size()) != file.slices[it.slice]) {
        throw RunError(EscapeControlCharacters(kept_.files[it.place.scanned].path) +
                       " changed while it was repaired: a slice found there no longer has its checksums");
      }
      Write(it.file, slice.data(), length, static_cast<int64_t>(it.slice) * par2_->slice_size);
      const std::lock_guard lock(take_lock_);
      run_.NoteCancel();
      if (run_.Cancelled()) stop = true;
    }
  };
  WorkTeam team(threads);
  team.Run(buffers.size(), [&](size_t t) {
    try {
      copy(buffers[t]);
    } catch (...) {
      stop = true;  // the others end at their next slice; the team raises this
      throw;
    }
  });
  StopIfCancelled();
}

void Par2Rebuild::Write(size_t f, const uint8_t* bytes, int64_t length, int64_t offset) {
  ReplacementFile& fix = fixes_.at(f);
  if (fix.File().WriteAt(bytes, length, offset) != length) {
    const std::lock_guard lock(take_lock_);
    run_.ShortWrite(fix.File().ShortWriteReason());
    throw Par2RebuildStopped{};
  }
}

// The files being rewritten in the order of their names, as the log and
// the naming take them.
std::vector<size_t> Par2Rebuild::FixesByName() const {
  std::vector<size_t> files;
  for (const auto& [f, fix] : fixes_) files.push_back(f);
  std::sort(files.begin(), files.end(),
            [this](size_t a, size_t b) { return par2_->files[a].name < par2_->files[b].name; });
  return files;
}

void Par2Rebuild::LogRebuilt() {
  for (size_t f : FixesByName()) {
    const Par2File& file = par2_->files[f];
    const int64_t rebuilt = rebuilt_slices_[f];
    const int64_t slices = static_cast<int64_t>(file.slices.size());
    const std::string name = EscapeControlCharacters(file.name);
    if (rebuilt == 0) {
      Log(name + ": its data found elsewhere, copied into place");
    } else if (rebuilt == slices) {
      Log(name + ": rebuilt whole from the PAR2 files, " + std::to_string(file.length) + " bytes");
    } else {
      Log(name + ": rebuilt " + std::to_string(rebuilt) + " of " + Plural(slices, "slice", "slices") +
          " from the PAR2 files, the rest copied");
    }
  }
}

// Reads every new file back from the disk, under its temporary name, against
// its PAR2 description and the set's lists: a piece takes its name only once
// both hold.
bool Par2Rebuild::ProveFixes() {
  std::vector<std::string> paths;
  int64_t total = 0;
  for (auto& [f, fix] : fixes_) {
    fix.File().Close();
    paths.push_back(fix.CurrentPath());
    total += par2_->files[f].length;
  }
  Log("Reading the rebuilt pieces back from the disk");
  WaitForTheDisk(run_, paths);
  DropFromCache(paths);
  StopIfCancelled();
  done_ = 0;
  run_.BeginPhase(RunPhase::kCheckingRebuilt, total);
  std::vector<Par2FileToReadBack> files;
  for (auto& [f, fix] : fixes_) files.push_back({fix.CurrentPath(), set_.folder + par2_->files[f].name});
  std::vector<Par2FileReadBack> read;
  try {
    read = ReadBackPar2Files(files, par2_->slice_size, {[this](int64_t bytes) { Progress(bytes); }, run_.CancelHook()});
  } catch (const Par2Stopped&) {
    StopIfCancelled();
    throw Par2RebuildStopped{};
  }
  std::vector<std::string> faults;
  size_t i = 0;
  for (auto& [f, fix] : fixes_) {
    for (std::string& fault : ProofFaults(f, read[i++])) faults.push_back(std::move(fault));
  }
  if (faults.empty()) return true;
  const std::string lists = set_.ListedByCrcs() ? " or " + set_.ListNames() : "";
  run_.CheckFailed(faults, "Rebuilt pieces do not match their PAR2 files" + lists);
  return false;
}

std::vector<std::string> Par2Rebuild::ProofFaults(size_t f, const Par2FileReadBack& read) {
  const Par2File& want = par2_->files[f];
  const std::string name = EscapeControlCharacters(want.name);
  if (!MatchesPar2Description(read.whole, want) || read.slices != want.slices) {
    return {name + ": read back, it is not as its PAR2 files describe it"};
  }
  read_back_crcs_[want.name] = read.whole.crc;
  if (!IsPieceOf(want.name, set_.stem)) return {};
  return PieceListingFaults(set_, want.name, "rebuilt", read.whole.length, read.whole.crc);
}

void Par2Rebuild::Progress(int64_t bytes) {
  done_ += bytes;
  run_.PhaseProgress(done_);
}

void Par2Rebuild::StopIfCancelled() {
  run_.NoteCancel();
  if (run_.Cancelled()) throw Par2RebuildStopped{};
}

}  // namespace partiva
