/*
 * Builds the paths of a set's files through one helper, so pieces and lists share folder and stem
 * and differ only in suffix.
 */
#include "split/piece_naming.h"

#include "support/number_format.h"
#include "support/path_parts.h"

namespace partiva {
namespace {

std::string BesidePieces(std::string_view target, std::string_view source, std::string_view suffix) {
  std::string path(target);
  // Added unconditionally: an empty target would give a path in the root folder.
  path += kPathSeparator;
  path += ExtractFileName(source);
  path += suffix;
  return path;
}

}  // namespace

std::string PiecePath(std::string_view target, std::string_view source, int64_t piece_number) {
  // Piece 12 of "movie.avi" ends in "movie.avi.0012".
  return BesidePieces(target, source, "." + FormatFourDigits(piece_number));
}

std::string ManifestPath(std::string_view target, std::string_view source) {
  return BesidePieces(target, source, ".info");
}

std::string SfvPath(std::string_view target, std::string_view source) { return BesidePieces(target, source, ".sfv"); }

}  // namespace partiva
