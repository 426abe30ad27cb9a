/*
 * Turns the path of a PAR2 file into a file that opens the set it protects. The first described
 * name that yields a stem settles which set is meant; the PAR2 file's own folder is then searched
 * for the manifest, the SFV and lastly a piece. Each return fills either file or error.
 */
#include "par2/par2_protected_set.h"

#include <filesystem>
#include <optional>

#include "par2/par2_reader.h"
#include "set/piece_set.h"
#include "support/file_error.h"
#include "support/path_parts.h"
#include "support/shown_text.h"

namespace partiva {
namespace {

// A path that cannot be queried counts as no file instead of raising.
bool IsFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

// The match is case-sensitive, and a bare ".par2" is refused.
bool IsPar2FileName(const std::string& name) { return name.size() > 5 && name.ends_with(".par2"); }

Par2ProtectedSet SetProtectedBy(const std::string& par2_path) {
  const std::string shown = "'" + EscapeControlCharacters(par2_path) + "'";
  Par2Reading reading;
  try {
    reading = ReadPar2Files({par2_path});
  } catch (const FileError& error) {
    return {{}, error.what()};
  }
  if (!reading.set) return {{}, shown + " holds no PAR2 set that can be read"};
  const std::string folder = FolderOfPath(par2_path);
  std::optional<std::string> stem;
  for (const Par2File& described : reading.set->files) {
    if ((stem = PieceSetStem(described.name))) break;
  }
  if (!stem) return {{}, shown + " protects no pieces of a split"};
  for (const char* list : {".info", ".sfv"}) {
    if (IsFile(folder + *stem + list)) return {folder + *stem + list, {}};
  }
  // The reader refuses described names holding a slash or backslash, so these paths stay in that
  // folder.
  for (const Par2File& described : reading.set->files) {
    if (IsPieceOf(described.name, *stem) && IsFile(folder + described.name)) return {folder + described.name, {}};
  }
  return {{}, shown + " protects " + EscapeControlCharacters(*stem) + ", of which no piece is in its folder"};
}

}  // namespace partiva
