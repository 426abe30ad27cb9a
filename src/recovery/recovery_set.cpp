/*
 * Lists a folder's recovery pieces by name alone and counts the usable paths of a set.
 */
#include "recovery/recovery_set.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "recovery/recovery_layout.h"
#include "support/path_parts.h"

namespace partiva {

std::vector<std::string> RecoveryPieceNames(const std::string& folder, const std::string& stem) {
  namespace fs = std::filesystem;
  std::vector<std::pair<int64_t, std::string>> found;
  std::error_code error;
  // A folder that cannot be read ends the loop instead of throwing; the names found until then are
  // returned.
  for (fs::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (int64_t number = RecoveryPieceNumber(name, stem); number > 0) found.emplace_back(number, std::move(name));
  }
  // Pairs sort by number first, so 10 follows 9 whatever the names' spelling.
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& [number, name] : found) names.push_back(std::move(name));
  return names;
}

int64_t RecoveryPieces::Found() const {
  return std::count_if(paths.begin(), paths.end(), [](const std::string& path) { return !path.empty(); });
}

}  // namespace partiva
