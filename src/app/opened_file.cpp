#include "opened_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <optional>

#include "par2/par2_volumes.h"
#include "recovery/recovery_layout.h"
#include "set/listing_text.h"
#include "set/manifest_reader.h"
#include "set/piece_set.h"
#include "set/sfv_file.h"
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
  std::string folder = partiva::FolderOfPath(file);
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

// The stem that a PAR2 file's name belongs to: "a.bin" of "a.bin.par2" and
// of "a.bin.vol03+04.par2", or nothing for a name of no PAR2 file.
std::optional<std::string> Par2Stem(const std::string& name) {
  const std::string extension = ".par2";
  if (name.size() <= extension.size() || !name.ends_with(extension)) return std::nullopt;
  const std::string index_stem = name.substr(0, name.size() - extension.size());
  const size_t volume = index_stem.rfind(".vol");
  if (volume != std::string::npos && volume > 0 && partiva::IsPar2FileOf(name, index_stem.substr(0, volume))) {
    return index_stem.substr(0, volume);
  }
  return index_stem;
}

bool IsFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Where a PAR2 file of a split's pieces leads: the first piece of the set
// beside it, or the set's list when no piece is left. Nothing when no piece
// or list of its name is there: the PAR2 file then protects some other file.
std::optional<OpenedFile> PlacePar2File(const std::string& path) {
  const std::optional<std::string> stem = Par2Stem(partiva::ExtractFileName(path));
  if (!stem) return std::nullopt;
  const std::string folder = partiva::FolderOfPath(path);
  const std::vector<std::string> members = partiva::FindSetMembers(folder, *stem);
  if (!members.empty()) return OpenedFile{OpenedFilePage::Join, partiva::JoinPath(folder, members.front())};
  for (const char* extension : {kManifestExtension, kSfvExtension}) {
    const std::string list = partiva::JoinPath(folder, *stem + "." + extension);
    if (IsFile(list)) return PlaceOpenedFile(list);
  }
  return std::nullopt;
}

OpenedFileProblem ProblemOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    std::string folder = partiva::FolderOfPath(path);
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
  if (std::optional<OpenedFile> par2 = PlacePar2File(path)) return *par2;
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
    return {OpenedFilePage::Join, partiva::JoinPath(partiva::FolderOfPath(path), first)};
  }
  if (partiva::PieceSetStem(partiva::ExtractFileName(path))) return {OpenedFilePage::Join, path};
  return {OpenedFilePage::Split, path};
}
