// The pieces of a set that a join rebuilds from the PAR2 files beside it,
// where the set's own recovery pieces cannot: written in the join's work
// folder, each proven against its PAR2 description and the set's lists, read
// by the copy in place of the missing or bad piece and removed with the work
// folder. The set's own pieces are never changed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "par2/par2_rebuild.h"
#include "run/run_sequence.h"
#include "set/piece_set.h"
#include "support/work_folder.h"

namespace partiva {

class Par2RebuiltPieces {
 public:
  // Checks set against its PAR2 files and chooses the pieces to rebuild;
  // nothing, having logged why, when they can rebuild none. Raises
  // Par2RebuildStopped and RunError.
  static std::unique_ptr<Par2RebuiltPieces> Prepare(RunSequence& run, const PieceSet& set);

  // The bytes the rebuilt pieces take in the work folder.
  int64_t Room() const;
  // The length the PAR2 files give a piece that is rebuilt.
  std::optional<int64_t> LengthOf(const std::string& name) const;
  bool Rebuilds(const std::string& name) const { return rebuild_.Rebuilds(name); }

  // Rebuilds the pieces into the files of work that folder_path names;
  // false when they cannot be rebuilt or are not as described (logged).
  // Raises Par2RebuildStopped, RunError and FileError.
  bool Rebuild(WorkFolder& work, const std::string& folder_path);
  // Where the copy reads the piece name: its rebuilt file, or nothing.
  std::optional<std::string> PathOf(const std::string& name);

  // Each piece as the copy read it (names and CRC-32s in join order) against
  // the bytes proven against the PAR2 files: the check's read of a piece that
  // was good, the read-back of one rebuilt. A text for each that differs.
  std::vector<std::string> ChangedSinceProven(const std::vector<std::string>& names,
                                              const std::vector<uint32_t>& crcs) const;
  const Par2SetCheck& Check() const { return rebuild_.Check(); }

  // Writes each rebuilt piece over its stretch of the joined file at path
  // (shown as shown), where offsets puts it by name, drops the file's cached
  // pages and reads those stretches back from the disk: a text for each that
  // did not come back as rebuilt. Raises FileError, and Par2RebuildStopped
  // once cancelled says so.
  std::vector<std::string> WriteOver(const std::string& path, const std::string& shown,
                                     const std::map<std::string, int64_t>& offsets,
                                     const std::function<bool()>& cancelled);
  // The CRC-32 of the rebuilt piece name as it was read back.
  uint32_t CrcOf(const std::string& name) const { return rebuild_.ReadBackCrcs().at(name); }

  Par2RebuiltPieces(RunSequence& run, const PieceSet& set);

 private:
  const PieceSet& set_;
  WorkFolder* work_ = nullptr;
  std::string folder_path_;
  Par2Rebuild rebuild_;
};

}  // namespace partiva
