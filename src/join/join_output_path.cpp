#include "join/join_output_path.h"

#include <exception>
#include <optional>

#include "set/manifest_reader.h"
#include "set/piece_set.h"
#include "support/path_parts.h"
#include "support/shown_text.h"

namespace partiva {
namespace {

// The file name that a manifest's "Original File" line gives, for a set
// named stem. The line holds the path as the split was given it, perhaps
// with Windows backslashes; only its last part is used, so a manifest can
// never send the output into another folder.
std::optional<std::string> NameFromManifest(const std::string& folder, const std::string& stem) {
  Manifest manifest;
  try {
    manifest = ReadManifest(folder + stem + ".info");
  } catch (const std::exception&) {
    return std::nullopt;  // no manifest, or one that says nothing usable
  }
  std::string name = ExtractFileName(manifest.original_file);
  if (name != stem) {
    size_t backslash = name.find_last_of('\\');
    if (backslash != std::string::npos) name.erase(0, backslash + 1);
  }
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

}  // namespace

std::string JoinOutputName(const std::string& first_piece) {
  const std::string piece_name = ExtractFileName(first_piece);
  std::optional<std::string> stem = PieceSetStem(piece_name);
  if (!stem) return piece_name;  // no number to remove
  if (auto name = NameFromManifest(FolderOfPath(first_piece), *stem)) return *name;
  return *stem;
}

std::optional<std::string> OutputNameProblem(const std::string& output_name, const PieceSet& set) {
  const std::string shown = "'" + EscapeControlCharacters(output_name) + "'";
  const std::string refusal = "The joined file cannot be named " + shown + ": ";
  if (output_name.empty() || output_name == "." || output_name == "..") return refusal + "that is no file name.";
  if (output_name.find('/') != std::string::npos) return refusal + "a file name holds no '/'.";
  if (HasControlCharacters(output_name)) return refusal + "the name holds a control character.";
  const std::string stem = EscapeControlCharacters(set.stem);
  if (output_name == set.stem + ".info") return refusal + "that is the manifest of the set '" + stem + "'.";
  if (output_name == set.stem + ".sfv") return refusal + "that is the SFV file of the set '" + stem + "'.";
  bool listed = false;
  for (const SetPiece& piece : set.pieces) listed = listed || piece.name == output_name;
  if (listed || IsPieceOf(output_name, set.stem)) {
    return refusal + "that is a piece's name in the set '" + stem + "'.";
  }
  return std::nullopt;
}

std::string JoinOutputPath(const std::string& target, const std::string& first_piece) {
  return JoinPath(target, JoinOutputName(first_piece));
}

}  // namespace partiva
