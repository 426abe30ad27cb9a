#include "opened_file.h"

#include <exception>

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

// The first piece of the list's set, as the folder holds it.
std::string FirstPieceBeside(const std::string& list) {
  std::string folder = partiva::ExtractFilePath(list);
  std::string name = partiva::ExtractFileName(list);
  std::string stem = name.substr(0, name.rfind('.'));
  std::vector<std::string> members = partiva::FindSetMembers(folder, stem);
  return members.empty() ? list : partiva::JoinPath(folder, members.front());
}

}  // namespace

OpenedFile PlaceOpenedFile(const std::string& path) {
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
