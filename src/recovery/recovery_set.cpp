#include "recovery/recovery_set.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "recovery/recovery_layout.h"
#include "support/path_parts.h"

namespace partiva {
namespace {

struct FoundHeader {
  std::string name;
  std::string path;
  RecoveryHeader header;
};

bool MatchesManifest(const RecoveryHeader& header, const ManifestListing& manifest) {
  return header.layout.original_size == manifest.original_size &&
         header.layout.piece_size == manifest.split_size && header.source_crc == manifest.source_crc &&
         header.set_name == ExtractFileName(manifest.original_file);
}

// The header most pieces agree on; the first of them on a tie.
const RecoveryHeader* CommonHeader(const std::vector<FoundHeader>& found) {
  const RecoveryHeader* best = nullptr;
  size_t best_votes = 0;
  for (const FoundHeader& candidate : found) {
    size_t votes = std::count_if(found.begin(), found.end(),
                                 [&](const FoundHeader& other) { return other.header.SameSetAs(candidate.header); });
    if (votes > best_votes) {
      best = &candidate.header;
      best_votes = votes;
    }
  }
  return best;
}

}  // namespace

std::vector<std::string> RecoveryPieceNames(const std::string& folder, const std::string& stem) {
  namespace fs = std::filesystem;
  std::vector<std::pair<int64_t, std::string>> found;
  std::error_code error;
  for (fs::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (int64_t number = RecoveryPieceNumber(name, stem); number > 0) found.emplace_back(number, std::move(name));
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& [number, name] : found) names.push_back(std::move(name));
  return names;
}

int64_t RecoveryPieces::Found() const {
  return std::count_if(paths.begin(), paths.end(), [](const std::string& path) { return !path.empty(); });
}

std::string RecoveryPieces::DataPath(int64_t data_index) const {
  return folder + DataPieceName(header ? header->set_name : "", data_index);
}

RecoveryPieces FindRecoveryPieces(const std::string& folder, const std::string& stem,
                                  const std::optional<ManifestListing>& manifest) {
  RecoveryPieces pieces;
  pieces.folder = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  std::vector<FoundHeader> found;
  for (const std::string& name : RecoveryPieceNames(folder, stem)) {
    const std::string path = pieces.folder + name;
    RecoveryHeaderRead read = ReadRecoveryHeader(path);
    if (!read.header) {
      pieces.refused.push_back(name + ": " + read.problem);
    } else if (read.header->set_name != stem) {
      pieces.refused.push_back(name + ": it belongs to the set '" + read.header->set_name + "'");
    } else if (RecoveryPieceName(stem, read.header->own_index) != name) {
      pieces.refused.push_back(name + ": its header gives it another number");
    } else if (manifest && !MatchesManifest(*read.header, *manifest)) {
      pieces.refused.push_back(name + ": it belongs to another split of " + stem + " than the manifest");
    } else {
      found.push_back({name, path, std::move(*read.header)});
    }
  }
  const RecoveryHeader* common = CommonHeader(found);
  if (common == nullptr) return pieces;
  pieces.header = *common;
  pieces.paths.assign(static_cast<size_t>(common->layout.TotalRecoveryPieces()), "");
  for (const FoundHeader& piece : found) {
    if (piece.header.SameSetAs(*common)) {
      pieces.paths[static_cast<size_t>(piece.header.own_index)] = piece.path;
    } else {
      pieces.refused.push_back(piece.name + ": it belongs to another split of " + stem);
    }
  }
  return pieces;
}

}  // namespace partiva
