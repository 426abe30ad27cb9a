/*
 * Finds the work folders that can still be resumed and removes one on request. The search narrows
 * down from the name, through ownership and the marker's lock, to a readable journal. No lock is
 * held between a search and a discard, so DiscardKeptWorkFolder goes through WorkFolder::TakeOver
 * and gives up when that yields nothing.
 */
#include "support/kept_work_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/path_parts.h"
#include "support/work_folder.h"
#include "support/work_folder_layout.h"

namespace partiva {
namespace {

std::vector<std::string> WorkFolderNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!listing) return names;
  while (const dirent* entry = ::readdir(listing)) {
    if (IsWorkFolderName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  return names;
}

// Whether the work folder's marker is this user's and no live run holds it.
bool IsDeadAndMine(const std::string& work_path) {
  const std::string marker = JoinPath(work_path, std::string(kWorkMarkerName));
  struct stat info {};
  // lstat does not follow links, so a symbolic link to a work folder is refused.
  if (::lstat(work_path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
  // O_NONBLOCK keeps the open from hanging should the marker be a FIFO.
  const int handle = ::open(marker.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (handle < 0) return false;
  // A shared lock is refused while another process holds an exclusive one, yet two searches at
  // once do not block each other. Closing the handle releases it.
  const bool dead = ::fstat(handle, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                    ::flock(handle, LOCK_SH | LOCK_NB) == 0;
  ::close(handle);
  return dead;
}

}  // namespace

std::vector<KeptWorkFolder> FindKeptWorkFolders(const std::string& folder) {
  std::vector<KeptWorkFolder> kept;
  for (const std::string& name : WorkFolderNames(folder)) {
    const std::string path = JoinPath(folder, name);
    if (!IsDeadAndMine(path)) continue;
    if (std::optional<ResumeJournal> journal = ReadResumeJournal(path)) kept.push_back({name, std::move(*journal)});
  }
  return kept;
}

bool DiscardKeptWorkFolder(const std::string& folder, const std::string& name) {
  std::optional<WorkFolder> work = WorkFolder::TakeOver(folder, name, {});
  if (!work) return false;
  work->Remove();
  return true;
}

}  // namespace partiva
