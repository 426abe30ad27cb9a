/*
 * Makes a marked and locked folder for a run's temporary files, or takes over one that an ended
 * run left, and clears it away again. Create and TakeOver open handles on the parent, the folder
 * and the marker, and later removals go by name relative to those handles. names_made_ ties the
 * methods together: the marker is its first entry, the path methods append to it, and RemoveAllBut
 * and Remove delete what it lists. KeepForResume and LeaveForRecovery must come before Remove,
 * which the destructor and move assignment also run.
 */
#include "support/work_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "support/file_error.h"
#include "support/file_faults.h"
#include "support/path_parts.h"
#include "support/work_folder_layout.h"

namespace partiva {
namespace {

// open(2) fails on an empty path, so the current folder has to be spelled "." for it as well as
// for messages.
std::string ShownFolder(const std::string& folder) { return folder.empty() ? "." : folder; }

[[noreturn]] void ThrowCannotCreate(const std::string& folder, int error_number) {
  ThrowFileError("cannot create a work folder in", ShownFolder(folder), error_number);
}

// 0, or why the text could not be written.
int WriteAll(int handle, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(handle, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    // A write that takes nothing is reported as a full disk; going round again could loop without
    // end.
    if (written == 0) return ENOSPC;
    text.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

// The names of the regular files in the open folder.
std::vector<std::string> FileNamesIn(int folder) {
  std::vector<std::string> names;
  // Opening "." gives the listing an open file of its own: closedir closes that one, and the
  // caller's folder handle stays open with its read position unmoved.
  const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (!listing) {
    // fdopendir takes over the descriptor only when it succeeds, so after a failure it is still
    // ours to close.
    if (listed >= 0) ::close(listed);
    // A folder that cannot be listed looks the same to the caller as an empty one.
    return names;
  }
  while (const dirent* entry = ::readdir(listing)) {
    struct stat info {};
    // Links are not followed, so a symbolic link to a regular file is left out, as subfolders are.
    if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(listing);
  return names;
}

// 0, or why the lock could not be had.
int LockExclusive(int handle) {
  // A cleaner may hold the lock of the still empty marker for a moment.
  while (::flock(handle, LOCK_EX) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

WorkFolder WorkFolder::Create(const std::string& folder, std::string_view set_name, std::string_view run) {
  if (FaultHit f = CheckFileFault(FileOp::Create, JoinPath(folder, ".partiva-work")); f.hit) {
    ThrowCannotCreate(folder, f.error);
  }
  WorkFolder work;
  work.parent_ = folder;
  // Held open for the folder's whole life, so that Remove can still reach the work folder by name
  // if the parent itself is renamed meanwhile.
  work.parent_handle_ = ::open(ShownFolder(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (work.parent_handle_ < 0) ThrowCannotCreate(folder, errno);
  // mkdtemp replaces the X characters in this very buffer, so path holds the real name afterwards.
  std::string path = JoinPath(folder, std::string(kWorkFolderPrefix) + "XXXXXX");
  if (!::mkdtemp(path.data())) ThrowCannotCreate(folder, errno);
  work.path_ = path;
  // The error number is held in a variable because the calls in Remove may change errno. Remove
  // copes with any step that failed: without a folder handle it just removes the empty folder.
  if (int error_number = work.OpenAndMark(set_name, run)) {
    work.Remove();
    ThrowCannotCreate(folder, error_number);
  }
  return work;
}

// Returns the error instead of throwing, so that Create can clear up the half-made folder first.
// Each handle is stored in its member as soon as it is opened, which lets Remove close it.
int WorkFolder::OpenAndMark(std::string_view set_name, std::string_view run) {
  folder_handle_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder_handle_ < 0) return errno;
  const std::string marker_name(kWorkMarkerName);
  marker_handle_ =
      ::openat(folder_handle_, marker_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (marker_handle_ < 0) return errno;
  // The marker has to be the first entry: RemoveAllBut and Remove tell it from the other files by
  // its position alone.
  names_made_.push_back(marker_name);
  // Locked before it says whose it is, so that no cleaner ever finds a
  // marker of ours that it could take for a dead run's.
  if (int error_number = LockExclusive(marker_handle_)) return error_number;
  return WriteAll(marker_handle_, WorkMarkerText({std::string(set_name)}, static_cast<long>(::getpid()), run));
}

std::optional<WorkFolder> WorkFolder::TakeOver(const std::string& folder, const std::string& work_name,
                                               std::string_view set_name, std::string_view run) {
  WorkFolder work;
  work.parent_ = folder;
  work.parent_handle_ = ::open(ShownFolder(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // On this early return path_ is still empty, so the destructor of work only closes the parent
  // handle and removes nothing.
  if (work.parent_handle_ < 0 || !IsWorkFolderName(work_name)) return std::nullopt;
  work.path_ = JoinPath(folder, work_name);
  work.folder_handle_ =
      ::openat(work.parent_handle_, work_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (work.folder_handle_ < 0) return std::nullopt;
  const std::string marker_name(kWorkMarkerName);
  // Opened without O_CREAT, so a folder that has no marker is not taken over. The file must also
  // be a regular one owned by the effective user. LOCK_NB makes the lock attempt fail at once when
  // a live run holds it, instead of waiting for that run to end.
  work.marker_handle_ = ::openat(work.folder_handle_, marker_name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  struct stat info {};
  if (work.marker_handle_ < 0 || ::fstat(work.marker_handle_, &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_uid != ::geteuid() || ::flock(work.marker_handle_, LOCK_EX | LOCK_NB) != 0) {
    work.path_.clear();  // not ours to remove
    return std::nullopt;
  }
  work.names_made_.push_back(marker_name);
  // The old text is cut off first, so that a shorter new one leaves no tail of it behind. The
  // handle is still at offset 0, as nothing was read through it.
  if (::ftruncate(work.marker_handle_, 0) != 0 ||
      WriteAll(work.marker_handle_, WorkMarkerText({std::string(set_name)}, static_cast<long>(::getpid()), run)) != 0) {
    work.path_.clear();
    return std::nullopt;
  }
  // Files of the earlier run are recorded as if this run had made them, so Remove and RemoveAllBut
  // cover them too. The marker is skipped because it is already the first entry.
  for (const std::string& name : FileNamesIn(work.folder_handle_)) {
    if (name == marker_name) continue;
    work.names_made_.push_back(name);
    // Numbering goes on above the highest number found, so TemporaryPath cannot hand out a name
    // that is already here: after .a.7.partiva-tmp the next number is 8.
    work.temporaries_named_ = std::max(work.temporaries_named_, WorkTemporaryNumber(name));
  }
  return work;
}

// The source is left with handles of -1 and an empty path, so its destructor neither closes nor
// removes what now belongs to the new object.
WorkFolder::WorkFolder(WorkFolder&& other) noexcept
    : parent_(std::move(other.parent_)),
      path_(std::exchange(other.path_, {})),
      parent_handle_(std::exchange(other.parent_handle_, -1)),
      folder_handle_(std::exchange(other.folder_handle_, -1)),
      marker_handle_(std::exchange(other.marker_handle_, -1)),
      names_made_(std::exchange(other.names_made_, {})),
      temporaries_named_(std::exchange(other.temporaries_named_, 0)),
      leave_for_recovery_(std::exchange(other.leave_for_recovery_, false)),
      keep_for_resume_(std::exchange(other.keep_for_resume_, false)),
      kept_(std::exchange(other.kept_, {})) {}

WorkFolder& WorkFolder::operator=(WorkFolder&& other) noexcept {
  if (this != &other) {
    // The folder held so far is cleared away before its handles are overwritten, or they would
    // leak. The self-assignment check matters here: without it, Remove would empty the very object
    // being moved from.
    Remove();
    parent_ = std::move(other.parent_);
    path_ = std::exchange(other.path_, {});
    parent_handle_ = std::exchange(other.parent_handle_, -1);
    folder_handle_ = std::exchange(other.folder_handle_, -1);
    marker_handle_ = std::exchange(other.marker_handle_, -1);
    names_made_ = std::exchange(other.names_made_, {});
    temporaries_named_ = std::exchange(other.temporaries_named_, 0);
    leave_for_recovery_ = std::exchange(other.leave_for_recovery_, false);
    keep_for_resume_ = std::exchange(other.keep_for_resume_, false);
    kept_ = std::exchange(other.kept_, {});
  }
  return *this;
}

WorkFolder::~WorkFolder() { Remove(); }

// The name is recorded before any file exists under it. If the caller never creates the file, or
// has renamed it away, the later unlink just fails and is ignored.
std::string WorkFolder::TemporaryPath(std::string_view final_name) {
  std::string name = WorkTemporaryName(final_name, ++temporaries_named_);
  names_made_.push_back(name);
  return JoinPath(path_, name);
}

std::string WorkFolder::OwnPath(std::string_view name) {
  names_made_.emplace_back(name);
  return JoinPath(path_, name);
}

void WorkFolder::RemoveAllBut(const std::vector<std::string>& keep) noexcept {
  if (folder_handle_ < 0 || names_made_.empty()) return;
  // The marker is kept whether or not keep names it, so the folder stays recognisable and the
  // first-entry rule still holds afterwards.
  std::vector<std::string> left = {names_made_.front()};  // the marker
  for (auto name = names_made_.begin() + 1; name != names_made_.end(); ++name) {
    if (std::find(keep.begin(), keep.end(), *name) != keep.end()) {
      left.push_back(*name);
    } else {
      ::unlinkat(folder_handle_, name->c_str(), 0);
    }
  }
  names_made_ = std::move(left);
}

// Compares device and inode numbers, not spellings, so "out/a" and "./out/a" lie in the same
// folder. A folder that cannot be examined counts as a different one.
bool WorkFolder::IsInParent(const std::string& path) const {
  const std::string folder = FolderOfPath(path);
  struct stat wanted {
  }, given{};
  return parent_handle_ >= 0 && ::fstat(parent_handle_, &wanted) == 0 &&
         ::stat(folder.empty() ? "." : folder.c_str(), &given) == 0 && wanted.st_dev == given.st_dev &&
         wanted.st_ino == given.st_ino;
}

// Works in one of three ways once the folder is open, and the resume way is taken when both flags
// are set. Entries are deleted in reverse order, so the marker comes last; the two keeping ways
// stop one entry short of it.
void WorkFolder::Remove() noexcept {
  if (folder_handle_ >= 0 && keep_for_resume_) {
    // The marker was made first and stays, with the folder and the kept files.
    for (auto name = names_made_.rbegin(); name + 1 < names_made_.rend(); ++name) {
      if (std::find(kept_.begin(), kept_.end(), *name) == kept_.end()) ::unlinkat(folder_handle_, name->c_str(), 0);
    }
  } else if (folder_handle_ >= 0 && leave_for_recovery_) {
    // The marker was made first and stays, with the folder.
    for (auto name = names_made_.rbegin(); name + 1 < names_made_.rend(); ++name) {
      ::unlinkat(folder_handle_, name->c_str(), 0);
    }
  } else if (folder_handle_ >= 0) {
    // The marker was made first: removed last, it keeps the folder ours to
    // the end.
    for (auto name = names_made_.rbegin(); name != names_made_.rend(); ++name) {
      ::unlinkat(folder_handle_, name->c_str(), 0);
    }
    // AT_REMOVEDIR fails on a folder that still holds something, so a file missing from
    // names_made_ keeps the folder in place.
    struct stat named {
    }, opened{};
    // Only the folder that was made: a name in a shared folder can change hands.
    if (::fstatat(parent_handle_, ExtractFileName(path_).c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        ::fstat(folder_handle_, &opened) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
      ::unlinkat(parent_handle_, ExtractFileName(path_).c_str(), AT_REMOVEDIR);
    }
  } else if (!path_.empty() && parent_handle_ >= 0) {
    ::unlinkat(parent_handle_, ExtractFileName(path_).c_str(), AT_REMOVEDIR);
  }
  // Closing the marker gives up its lock, so it waits until the files are dealt with. The exchange
  // leaves -1 behind, which makes a second Remove, such as the destructor's after an explicit
  // call, do nothing.
  for (int* handle : {&marker_handle_, &folder_handle_, &parent_handle_}) {
    if (*handle >= 0) ::close(std::exchange(*handle, -1));
  }
  names_made_.clear();
  path_.clear();
  leave_for_recovery_ = false;
  keep_for_resume_ = false;
  kept_.clear();
}

}  // namespace partiva
