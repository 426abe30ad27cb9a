#include "join/join_output_path.h"

#include <exception>
#include <optional>

#include "set/manifest_reader.h"
#include "set/piece_set.h"
#include "support/path_parts.h"

namespace partiva {
namespace {

// The file name that a manifest's "Original File" line gives, for a set
// named stem. The line holds the path as the split was given it, perhaps
// with Windows backslashes; only its last part is used, so a manifest can
// never send the output into another folder.
std::optional<std::string> NameFromManifest(const std::string& folder, const std::string& stem) {
  ManifestListing manifest;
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
  if (auto name = NameFromManifest(ExtractFilePath(first_piece), *stem)) return *name;
  return *stem;
}

std::string JoinOutputPath(const std::string& target, const std::string& first_piece) {
  return JoinPath(target, JoinOutputName(first_piece));
}

}  // namespace partiva
