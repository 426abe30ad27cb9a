/*
 * Turns a folder's file system type and a piece size into a refusal text or nothing; the
 * comparison stands apart from the system query, so it works for a type passed in directly.
 */
#include "split/folder_piece_limit.h"

#include <sys/statfs.h>

namespace partiva {

std::optional<std::string> PieceSizeProblemForFileSystem(const std::string& folder, int64_t fs_type,
                                                         int64_t piece_size) {
  // The limit itself still fits: 4294967295 bytes pass, 4294967296 are refused.
  if (fs_type != kMsdosSuperMagic || piece_size <= kFatMaxFileSize) return std::nullopt;
  return "output folder '" + folder + "' is on a FAT file system, whose files hold at most " +
         std::to_string(kFatMaxFileSize) + " bytes (4 GiB - 1): a piece of " + std::to_string(piece_size) +
         " bytes does not fit";
}

std::optional<std::string> PieceSizeProblemForFolder(const std::string& folder, int64_t piece_size) {
  struct statfs info {};
  if (::statfs(folder.c_str(), &info) != 0) return std::nullopt;
  // The type of f_type differs between platforms, hence the cast.
  return PieceSizeProblemForFileSystem(folder, static_cast<int64_t>(info.f_type), piece_size);
}

}  // namespace partiva
