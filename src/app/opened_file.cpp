#include "opened_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <exception>

#include "set/listing_text.h"
#include "set/manifest_reader.h"
#include "set/piece_set.h"
#include "set/sfv_file.h"
#include "recovery/recovery_layout.h"
#include "support/path_parts.h"

namespace {

const char kManifestExtension[] = "info";
const char kSfvExtension[] = "sfv";

std::string FirstListedName(const std::string& list, const std::string& extension) {
  if (extension == kManifestExtension) {
    partiva::Manifest listing = partiva::ReadManifest(list);
    return listing.pieces.empty() ? std::string() : partiva::ListedFileName(listing.pieces.front());
  }
  std::vector<partiva::SfvEntry> entries = partiva::ReadSfv(list);
  return entries.empty() ? std::string() : partiva::ListedFileName(entries.front().name);
}

// The first piece of the set of a file beside it (a list or a recovery
// piece) whose name is the set's stem and one extension, as the folder holds it.
std::string FirstPieceBeside(const std::string& file) {
  std::string folder = partiva::ExtractFilePath(file);
  std::string name = partiva::ExtractFileName(file);
  std::string stem = name.substr(0, name.rfind('.'));
  std::vector<std::string> members = partiva::FindSetMembers(folder, stem);
  return members.empty() ? file : partiva::JoinPath(folder, members.front());
}

bool IsRecoveryPiece(const std::string& path) {
  std::string name = partiva::ExtractFileName(path);
  size_t dot = name.rfind('.');
  return dot != std::string::npos && partiva::RecoveryPieceNumber(name, name.substr(0, dot)) > 0;
}

OpenedFileProblem ProblemOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    std::string folder = partiva::ExtractFilePath(path);
    struct stat folder_info {};
    if (errno == ENOENT && !folder.empty() && ::stat(folder.c_str(), &folder_info) != 0) {
      return OpenedFileProblem::FolderMissing;
    }
    return OpenedFileProblem::Missing;
  }
  if (S_ISDIR(info.st_mode)) return OpenedFileProblem::IsFolder;
  if (!S_ISREG(info.st_mode)) return OpenedFileProblem::NotRegular;
  return OpenedFileProblem::None;
}

}  // namespace

OpenedFile PlaceOpenedFile(const std::string& path) {
  if (OpenedFileProblem problem = ProblemOf(path); problem != OpenedFileProblem::None) {
    return {OpenedFilePage::None, path, problem};
  }
  if (IsRecoveryPiece(path)) return {OpenedFilePage::Join, FirstPieceBeside(path)};
  std::string extension = partiva::ExtractFileExt(path);
  if (extension == kManifestExtension || extension == kSfvExtension) {
    std::string first;
    try {
      first = FirstListedName(path, extension);
    } catch (const std::exception&) {
      // The Join page reports what is wrong with the list once a piece of
      // its set is chosen.
    }
    if (first.empty()) return {OpenedFilePage::Join, FirstPieceBeside(path)};
    return {OpenedFilePage::Join, partiva::JoinPath(partiva::ExtractFilePath(path), first)};
  }
  if (partiva::PieceSetStem(partiva::ExtractFileName(path))) return {OpenedFilePage::Join, path};
  return {OpenedFilePage::Split, path};
}
