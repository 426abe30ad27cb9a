/*
 * Makes a split's recovery pieces in a fixed order: encode each group into temporary files,
 * compare the data the encoder read with the copy's proofs, write the headers, then read every
 * piece back. One RecoveryEncoder serves all the steps, as it holds the data CRCs and the headers
 * that the later ones need. The files lie in one vector whose position is the recovery index, and
 * the header and checking steps rely on that order. Clearing away an earlier split's recovery
 * pieces is a separate call.
 */
#include "split/split_recovery.h"

#include <unistd.h>

#include <stdexcept>

#include "recovery/recovery_encoder.h"
#include "recovery/recovery_layout.h"
#include "recovery/recovery_set.h"
#include "support/file_error.h"
#include "support/file_mode.h"
#include "support/path_parts.h"

namespace partiva {
namespace {

std::string RecoveryPath(const std::string& target, const std::string& set_name, int64_t index) {
  return target + kPathSeparator + RecoveryPieceName(set_name, index);
}

std::string CountOf(int64_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The recovery data of one group, into new files under temporary names.
void EncodeGroup(RecoveryEncoder& encoder, int64_t group, const SplitRecoveryJob& job, WorkFolder& work,
                 std::vector<ReplacementFile>& files, const PhaseWatch& watch) {
  const std::string set_name = ExtractFileName(job.source);
  std::vector<NamedFile> rows;
  for (int32_t row = 0; row < job.recovery_count; ++row) {
    files.push_back(
        ReplacementFile::Create(RecoveryPath(job.target, set_name, encoder.Layout().RecoveryIndex(group, row)), work));
    SetPermissionBits(files.back().File(), job.permission_bits);
    // The encoder is given paths and not open files, so the file is closed here;
    // WriteRecoveryPieces opens it again for its header.
    files.back().File().Close();
    rows.push_back({files.back().CurrentPath(), files.back().FinalPath()});
  }
  encoder.EncodeGroup(group, job.piece_paths, rows, watch);
}

// The encoding read the pieces again: it must have read what the copy proved.
void CheckDataMatchesProofs(const RecoveryEncoder& encoder, const SplitRecoveryJob& job) {
  for (size_t i = 0; i < job.piece_paths.size() && i < job.proofs.size(); ++i) {
    // Recovery data made from changed bytes would rebuild those and not the proven ones, so a
    // mismatch ends the step.
    if (encoder.DataPieceCrc(static_cast<int64_t>(i)) != job.proofs[i].crc) {
      throw std::runtime_error("'" + job.piece_paths[i] + "' changed after it was proven");
    }
  }
}

// Reads every recovery piece back against the header it was given.
void CheckRecoveryPieces(const RecoveryEncoder& encoder, std::vector<ReplacementFile>& files, RunSequence& run) {
  const RecoveryLayout& layout = encoder.Layout();
  int64_t total = 0;
  // Each group adds its column length once per recovery piece: columns of 1000 and 400 bytes with
  // 2 recovery pieces each make a total of 2800.
  for (int64_t group = 0; group < layout.GroupCount(); ++group)
    total += layout.recovery_count * layout.ColumnLength(group);
  run.BeginPhase(RunPhase::kCheckingRecovery, total);
  const PhaseWatch watch = run.Watch();
  int64_t done = 0;
  auto on_stripe = [&](int64_t bytes) {
    // The count runs on from file to file, as the phase covers them all.
    watch.progress(done += bytes);
    // Thrown from inside the read, so a Cancel takes effect between stripes and need not wait for
    // the end of a piece.
    if (watch.cancelled()) throw RunCancelled{};
  };
  for (size_t index = 0; index < files.size(); ++index) {
    ReplacementFile& file = files[index];
    RecoveryHeader header = encoder.Header();
    // The position in files is the piece's index, so a file out of order would be held to another
    // piece's header.
    header.own_index = static_cast<int64_t>(index);
    if (std::string problem = RecoveryPieceProblem(file.CurrentPath(), header, on_stripe); !problem.empty()) {
      throw std::runtime_error("the recovery piece '" + file.FinalPath() +
                               "' did not read back as written: " + problem);
    }
  }
}

}  // namespace

// Returns the files in index order, still under their temporary names; the caller gives them their
// final ones.
std::vector<ReplacementFile> WriteRecoveryPieces(const SplitRecoveryJob& job, RunSequence& run, WorkFolder& work) {
  RunHost& host = run.Host();
  const RecoveryLayout layout = MakeRecoveryLayout(job.source_size, job.piece_size, job.recovery_count);
  const std::string set_name = ExtractFileName(job.source);
  const int64_t total = layout.TotalRecoveryPieces();
  std::vector<ReplacementFile> files;
  // Nothing asked for or nothing to protect: no log line is written and no phase begins.
  if (total == 0) return files;
  host.AddToLog(true, "Writing " + CountOf(total, "recovery piece", "recovery pieces") + " (" +
                          RecoveryPieceName(set_name, 0) +
                          (total > 1 ? " to " + RecoveryPieceName(set_name, total - 1) : "") + ")...");
  RecoveryEncoder encoder(layout, set_name, job.source_crc);
  // This phase is measured by the source's size, the data to be encoded, and not by the recovery
  // bytes written.
  run.BeginPhase(RunPhase::kMakingRecovery, job.source_size);
  for (int64_t group = 0; group < layout.GroupCount(); ++group)
    EncodeGroup(encoder, group, job, work, files, run.Watch());
  // Must come before the headers, so that pieces encoded from changed data do not get one.
  CheckDataMatchesProofs(encoder, job);
  for (int64_t index = 0; index < total; ++index) {
    ReplacementFile& file = files[static_cast<size_t>(index)];
    RawFile update = RawFile::OpenForUpdate(file.CurrentPath(), file.FinalPath());
    const std::vector<uint8_t> header = encoder.HeaderBytes(index);
    // A short write is raised as OutOfRoomError, which the split run tells apart from other
    // failures and reports as a lack of room.
    if (update.WriteAt(header.data(), static_cast<int64_t>(header.size()), 0) != static_cast<int64_t>(header.size())) {
      throw OutOfRoomError(update.ShortWriteReason());
    }
    update.Close();
  }
  CheckRecoveryPieces(encoder, files, run);
  const std::string any = "any " + CountOf(layout.recovery_count, "piece", "pieces") + " may be lost or damaged";
  // With one group the promise covers the whole set: 10 data and 2 recovery pieces give 12, of
  // which 2 may go. With more groups it holds for each group on its own, as one group's spare
  // pieces cannot make up for another's losses.
  if (layout.GroupCount() == 1) {
    host.AddToLog(true, "Recovery pieces read back: of the set's " +
                            std::to_string(layout.data_count + layout.recovery_count) + " pieces, " + any +
                            " and the original can still be rebuilt.");
  } else {
    host.AddToLog(true, "Recovery pieces read back: in each of the " + std::to_string(layout.GroupCount()) +
                            " groups of up to " + std::to_string(layout.GroupWidth()) + " pieces and their " +
                            "recovery pieces, " + any + " and the original can still be rebuilt.");
  }
  return files;
}

void RemoveStaleRecoveryPieces(RunHost& host, const std::string& target, const std::string& source, int64_t kept) {
  const std::string set_name = ExtractFileName(source);
  std::string removed;
  for (const std::string& name : RecoveryPieceNames(target, set_name)) {
    // With kept at 3, numbers 1 to 3 belong to this split and are passed over, and 4 and up are
    // looked at; with 0, every number from 1 is.
    if (RecoveryPieceNumber(name, set_name) <= kept) continue;
    // Only what a split of ours wrote: a file that merely has such a name
    // may be the user's.
    const std::string path = target + kPathSeparator + name;
    const RecoveryHeaderRead read = ReadRecoveryHeader(path);
    // A file whose header cannot be read, or names another set, stays.
    if (!read.header || read.header->set_name != set_name) continue;
    // A file that cannot be removed does not fail the split; it is just not listed in the log
    // line.
    if (::unlink(path.c_str()) == 0) removed += (removed.empty() ? "" : ", ") + name;
  }
  if (removed.empty()) return;
  host.AddToLog(true, "Removed recovery pieces of an earlier split of " + set_name + ": " + removed);
}

}  // namespace partiva
