/*
 * Finds the folder and stem of a set from the path of one of its files. The name is tried as a
 * list, then as a data piece, then as a recovery piece, and the first match decides.
 */
#include "recovery/set_address.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "recovery/recovery_layout.h"
#include "set/piece_set.h"
#include "support/path_parts.h"

namespace partiva {
namespace {

// The stem of a recovery piece's name ("a.bin" of "a.bin.rec01"), or nothing.
std::optional<std::string> RecoveryPieceStem(const std::string& name) {
  // The last ".rec" counts, so a stem may contain one itself. RecoveryPieceNumber then has to
  // accept the whole name.
  const size_t dot = name.rfind(".rec");
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string stem = name.substr(0, dot);
  if (RecoveryPieceNumber(name, stem) == 0) return std::nullopt;
  return stem;
}

}  // namespace

SetAddress AddressOfSet(const std::string& file) {
  struct stat info {};
  // Comes first, so a mistyped path is reported as such and not as a wrong kind of file.
  if (::stat(file.c_str(), &info) != 0) return {{}, {}, "cannot open '" + file + "': " + std::strerror(errno)};
  const std::string name = ExtractFileName(file);
  for (std::string_view list_extension : {".info", ".sfv"}) {
    // Strictly longer, because a file named just ".info" would leave an empty stem.
    if (name.size() > list_extension.size() && name.ends_with(list_extension)) {
      return {FolderOfPath(file), name.substr(0, name.size() - list_extension.size()), {}};
    }
  }
  if (std::optional<std::string> stem = PieceSetStem(name)) return {FolderOfPath(file), *stem, {}};
  if (std::optional<std::string> stem = RecoveryPieceStem(name)) return {FolderOfPath(file), *stem, {}};
  return {{},
          {},
          "'" + file +
              "' is no manifest (.info), SFV file (.sfv), piece (a name ending in a dot and a number) or recovery "
              "piece (.rec01)"};
}

}  // namespace partiva
