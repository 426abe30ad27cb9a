/*
 * Answers whether output names can be taken by looking at the file system without changing it, and
 * gives the refusal as text or nothing. Known paths are checked name by name and then folder by
 * folder, while a run with open-ended names has its folder's listing searched instead.
 */
#include "run/output_names_check.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "support/folder_writable.h"
#include "support/path_parts.h"

namespace partiva {
namespace {

std::string FolderRefusal(const std::string& path) {
  return "'" + path + "' is a folder, so no file of this run can take that name: move it away or choose " +
         "another output folder.";
}

bool IsFolder(const std::string& path) {
  // lstat looks at a link itself, so a link to a folder does not count as one; nor does a path
  // that cannot be examined.
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ShownFolder(const std::string& folder) { return folder.empty() ? "." : folder; }

}  // namespace

std::optional<std::string> NameTakingProblem(const std::string& final_path) {
  if (IsFolder(final_path)) return FolderRefusal(final_path);
  const std::string name = ExtractFileName(final_path);
  // The limit counts bytes, not characters: at 255, a name of 255 bytes passes and one of 256 is
  // refused. A result of -1 (no limit, or a failed query) skips the test.
  const long limit = ::pathconf(ShownFolder(FolderOfPath(final_path)).c_str(), _PC_NAME_MAX);
  if (limit > 0 && name.size() > static_cast<size_t>(limit)) {
    return "The name '" + name + "' has " + std::to_string(name.size()) + " bytes, more than the " +
           std::to_string(limit) + " its folder takes: choose a shorter name.";
  }
  return std::nullopt;
}

std::optional<std::string> NamesTakingProblem(const std::vector<std::string>& final_paths) {
  // A set, so that a folder shared by many outputs is tested once.
  std::set<std::string> folders;
  for (const std::string& path : final_paths) {
    if (auto problem = NameTakingProblem(path)) return problem;
    folders.insert(ShownFolder(FolderOfPath(path)));
  }
  for (const std::string& folder : folders) {
    if (auto problem = FolderTakesNewFiles(folder)) return "The " + *problem;
  }
  return std::nullopt;
}

std::optional<std::string> FolderAtAnOutputName(const std::string& folder,
                                                const std::function<bool(const std::string&)>& may_write) {
  DIR* listing = ::opendir(ShownFolder(folder).c_str());
  if (!listing) return std::nullopt;  // the folder's own test reports it
  std::optional<std::string> problem;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || !may_write(name)) continue;
    const std::string path = JoinPath(folder, name);
    if (IsFolder(path)) {
      // Leaves by break, not return, so that the listing is still closed.
      problem = FolderRefusal(path);
      break;
    }
  }
  ::closedir(listing);
  return problem;
}

}  // namespace partiva
