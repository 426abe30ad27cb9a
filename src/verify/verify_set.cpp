#include "verify/verify_set.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "set/crc_diagnosis.h"
#include "set/piece_set.h"
#include "support/crc32.h"
#include "support/file_error.h"
#include "support/memory_block.h"
#include "support/path_parts.h"
#include "support/raw_file.h"
#include "support/run_sequence.h"
#include "support/shown_text.h"

namespace partiva {
namespace {

constexpr char kVerdictSuccess[] = "Set verified: every listed piece is there, with its size and checksum.";

// The folder and stem of the set that file names, or why it names none.
struct SetAddress {
  std::string folder;
  std::string stem;
  std::string error;
};

SetAddress AddressOf(const std::string& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return {{}, {}, "cannot open '" + file + "': " + std::strerror(errno)};
  const std::string name = ExtractFileName(file);
  for (std::string_view list_extension : {".info", ".sfv"}) {
    if (name.size() > list_extension.size() && name.ends_with(list_extension)) {
      return {ExtractFilePath(file), name.substr(0, name.size() - list_extension.size()), {}};
    }
  }
  if (std::optional<std::string> stem = PieceSetStem(name)) return {ExtractFilePath(file), *stem, {}};
  return {{}, {}, "'" + file + "' is no manifest (.info), SFV file (.sfv) or piece (a name ending in a dot and a number)"};
}

class VerifyRun {
 public:
  VerifyRun(const VerifySettings& settings, RunHost& host, const CancelFlag& cancel_request)
      : settings_(settings), run_(host, cancel_request, "verify") {}

  RunOutcome Execute();

 private:
  void Start();
  bool ResolveSet();
  void CheckContents();
  bool Readable(const SetPiece& piece) const;
  std::optional<uint32_t> PieceCrc(const std::string& path);
  void Report(const std::string& text, const std::string& kind) {
    run_.Host().AddToLog(true, text);
    ++counts_[kind];
  }
  RunOutcome End();

  // Raised where the check sees Cancel, so that it stops at once.
  struct Cancelled {};

  const VerifySettings& settings_;
  RunSequence run_;
  PieceSet set_;
  MemoryBlock buffer_;
  int64_t buffer_size_ = 0;
  int64_t to_read_ = 0;
  int64_t done_ = 0;
  std::map<std::string, int> counts_;  // problems by kind, for the verdict
};

RunOutcome VerifyRun::Execute() {
  run_.BeginCheck(settings_.file, "Verify");
  try {
    if (ResolveSet()) CheckContents();
  } catch (const Cancelled&) {
    run_.EndOfCopy();
  } catch (const std::exception& error) {
    run_.Error(error.what());
  }
  return End();
}

// Finds the set and logs what its lists say is wrong without reading a
// piece; false when there is nothing to check the pieces against.
bool VerifyRun::ResolveSet() {
  SetAddress address = AddressOf(settings_.file);
  if (!address.error.empty()) throw RunError(address.error);
  set_ = ResolvePieceSet(address.folder, address.stem);
  if (!set_.listing_error.empty()) throw RunError(set_.listing_error);
  if (!set_.Listed()) {
    for (const PieceFinding& finding : set_.findings) Report(finding.text, "gap");
    const std::string stem = EscapeControlCharacters(address.stem);
    throw RunError("no manifest (" + stem + ".info) or SFV file (" + stem +
                   ".sfv) beside the pieces: there is nothing to check them against");
  }
  run_.Host().AddToLog(true, "Checking " + std::to_string(set_.pieces.size()) + " pieces listed in " +
                           EscapeControlCharacters(set_.ListNames()));
  const char* kinds[] = {"missing", "short", "long", "extra", "gap", "gap", "not a file"};
  for (const PieceFinding& finding : set_.findings) Report(finding.text, kinds[static_cast<int>(finding.fault)]);
  return true;
}

// Only pieces of the right size are read: a piece of the wrong size is
// already known to be wrong, and without an SFV only the whole set's CRC
// can speak, which needs every piece.
void VerifyRun::CheckContents() {
  bool all_readable =
      std::all_of(set_.pieces.begin(), set_.pieces.end(), [&](const SetPiece& piece) { return Readable(piece); });
  if (!set_.HasSfv() && !(set_.manifest && all_readable)) return;
  for (const SetPiece& piece : set_.pieces) {
    if (Readable(piece)) to_read_ += piece.size;
  }
  buffer_size_ = std::clamp<int64_t>(to_read_, 1, settings_.max_buffer_size);
  buffer_ = AllocateBuffer(buffer_size_);
  run_.Host().SetProgressBytes(0, to_read_);
  std::vector<std::optional<uint32_t>> crcs;
  for (const SetPiece& piece : set_.pieces) {
    crcs.push_back(Readable(piece) ? PieceCrc(set_.folder + piece.name) : std::nullopt);
  }
  for (const CrcFinding& finding : DiagnoseSetCrcs(set_, crcs)) {
    Report(finding.text, finding.fault == CrcFault::Damaged ? "damaged" : "wrong listing");
  }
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
      done_ += got;
      run_.Host().SetProgress(ProgressPosition(done_, to_read_));
      run_.Host().SetProgressBytes(done_, to_read_);
      if (run_.CancelRequest()) throw Cancelled{};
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

// The verdict and the elapsed time, or the error line of what stopped the check.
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
  return run_.FinishCheck(counts_.empty(), verdict);
}

}  // namespace

RunOutcome VerifySet(const VerifySettings& settings, RunHost& host, CancelFlag& cancelled) {
  try {
    return VerifyRun(settings, host, cancelled).Execute();
  } catch (const std::exception& error) {
    // Only a host that throws, or memory running out for a log line, gets here.
    RunOutcome outcome;
    outcome.error = error.what();
    return outcome;
  }
}

}  // namespace partiva
