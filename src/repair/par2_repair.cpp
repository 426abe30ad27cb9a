#include "repair/par2_repair.h"

#include "par2/par2_rebuild.h"
#include "par2/par2_set_files.h"
#include "run/output_batch.h"
#include "support/file_mode.h"

namespace partiva {
namespace {

std::string Plural(int64_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A new piece of the set, in its folder: a set kept private stays private,
// the new file no more open than another piece.
ReplacementFile NewPiece(const PieceSet& set, WorkFolder& work, const std::string& name) {
  ReplacementFile fix = ReplacementFile::Create(set.folder + name, work);
  for (const SetPiece& piece : set.pieces) {
    mode_t mode = 0;
    if (piece.found && piece.name != name && PermissionBitsOf(set.folder + piece.name, mode)) {
      SetPermissionBits(fix.File(), mode);
      break;
    }
  }
  return fix;
}

Par2RepairResult NotRepaired() { return {false, "Set NOT repaired: nothing was changed."}; }

Par2RepairResult Repair(RunSequence& run, WorkFolder& work, const PieceSet& set, Par2RepairResult& result) {
  Par2Rebuild rebuild(
      run, set, [&](const std::string& name) { return NewPiece(set, work, name); }, "not repairable");
  if (!rebuild.Prepare()) return NotRepaired();
  if (rebuild.NothingToRebuild()) return {true, "Nothing to repair: every piece is as its PAR2 files describe."};
  if (!rebuild.RebuildAndProve()) return NotRepaired();
  if (!run.BeginNaming()) throw Par2RepairStopped{};
  // Put in place together; when one cannot take its name, those it had
  // replaced go back, so the set is left as it was.
  result.verdict = "Set NOT repaired: the rebuilt pieces could not take their names; the set was left as it was.";
  const std::vector<ReplacementFile*> fixes = rebuild.FilesByName();
  OutputBatch batch(run.Host(), work, "repair");
  for (ReplacementFile* fix : fixes) batch.Add(*fix);
  batch.Name();
  return {true, "Set repaired: " + Plural(static_cast<int64_t>(fixes.size()), "piece", "pieces") +
                    " rebuilt from the PAR2 files and read back from the disk."};
}

}  // namespace

bool HasPar2Files(const PieceSet& set) { return !Par2FilesOf(set.folder, set.stem).empty(); }

void RepairFromPar2(RunSequence& run, WorkFolder& work, const PieceSet& set, Par2RepairResult& result) {
  result = NotRepaired();
  result = Repair(run, work, set, result);
}

}  // namespace partiva
