// The recovery pieces that lie beside a set, and the one header that
// describes it. A recovery piece counts only when its header is whole and
// describes the same set as the others (and as the set's manifest, when
// there is one): pieces of another set, or of another split of the same
// name, are refused and named.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recovery/recovery_header.h"
#include "set/manifest_reader.h"

namespace partiva {

struct RecoveryPieces {
  std::optional<RecoveryHeader> header;  // none when no recovery piece can be used
  std::string folder;                    // ends in a separator unless empty
  // Indexed by recovery index: the path of a usable recovery piece, or "".
  std::vector<std::string> paths;
  // One log line for each recovery piece refused: "a.rec02: its header is damaged".
  std::vector<std::string> refused;

  bool Usable() const { return header.has_value(); }
  int64_t Found() const;
  // The path of data piece data_index, whether it is there or not.
  std::string DataPath(int64_t data_index) const;
};

// The names in folder ("" is the current folder) that are recovery pieces
// of stem, in number order; their headers are not read.
std::vector<std::string> RecoveryPieceNames(const std::string& folder, const std::string& stem);

// Reads the headers of the recovery pieces of stem in folder ("" is the
// current folder). With a manifest, only headers of its original (name,
// size, Source CRC32 and piece size) count.
RecoveryPieces FindRecoveryPieces(const std::string& folder, const std::string& stem,
                                  const std::optional<ManifestListing>& manifest);

}  // namespace partiva
