#include "support/work_folder_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "support/naming_journal.h"
#include "support/naming_put_back.h"
#include "support/path_parts.h"
#include "support/resume_journal.h"
#include "support/work_folder_layout.h"

namespace partiva {
namespace {

struct FileId {
  dev_t device;
  ino_t inode;
  bool operator==(const FileId&) const = default;
};

FileId IdOf(const struct stat& info) { return {info.st_dev, info.st_ino}; }

// An open descriptor, closed when it goes.
class Handle {
 public:
  explicit Handle(int handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (handle_ >= 0) ::close(handle_);
  }
  int get() const { return handle_; }
  bool valid() const { return handle_ >= 0; }

 private:
  int handle_;
};

// The names in the folder open as handle ("." and ".." left out).
std::vector<std::string> EntryNames(int handle) {
  std::vector<std::string> names;
  // A descriptor of its own, as the listing moves its position.
  int listed = ::openat(handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return names;
  DIR* listing = ::fdopendir(listed);
  if (!listing) {
    ::close(listed);
    return names;
  }
  while (const dirent* entry = ::readdir(listing)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(listing);
  return names;
}

// Calls visit(name, handle) for every entry of folder named like a work
// folder that is a folder itself; symbolic links are not followed.
template <typename Visit>
void ForEachWorkFolder(const std::string& folder, Visit&& visit) {
  Handle parent(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.valid()) return;
  for (const std::string& name : EntryNames(parent.get())) {
    if (!IsWorkFolderName(name)) continue;
    Handle work(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (work.valid()) visit(parent.get(), name, work.get());
  }
}

// The work folder's marker, open with access (O_RDONLY or O_RDWR), when it
// is a regular file. An exclusive lock over NFS needs a file open for
// writing.
int OpenMarker(int work, int access) {
  const std::string name(kWorkMarkerName);
  struct stat info {};
  // Looked at before it is opened: opening a device may already do something.
  if (::fstatat(work, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return -1;
  int marker = ::openat(work, name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (marker >= 0 && (::fstat(marker, &info) != 0 || !S_ISREG(info.st_mode))) {
    ::close(marker);
    return -1;
  }
  return marker;
}

// The first kWorkMarkerMaxBytes bytes of the open file.
std::optional<std::string> ReadSmallFile(int handle) {
  std::string text(kWorkMarkerMaxBytes, '\0');
  size_t filled = 0;
  while (filled < text.size()) {
    ssize_t got = ::pread(handle, text.data() + filled, text.size() - filled, static_cast<off_t>(filled));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    filled += static_cast<size_t>(got);
  }
  text.resize(filled);
  return text;
}

// What the marker says; nothing when it is not one that this program wrote.
std::optional<WorkMarker> ReadMarker(int marker) {
  std::optional<std::string> text = ReadSmallFile(marker);
  if (!text) return std::nullopt;
  return ParseWorkMarker(*text);
}

// Whether name is one that a run writing one of set_names gives its outputs.
bool IsNameOfSets(const std::string& name, const std::vector<std::string>& set_names) {
  return std::any_of(set_names.begin(), set_names.end(), [&](const std::string& set) {
    return !set.empty() &&
           (name == set || (name.size() > set.size() && name.starts_with(set) && name[set.size()] == '.'));
  });
}

// The naming journal of a run killed while naming, when the work folder
// holds one; readable false when it holds a file of that name that is not a
// journal of this user's run of Partiva, naming only the outputs of
// set_names.
std::optional<NamingJournal> ReadJournal(int work, const std::vector<std::string>& set_names, bool& readable) {
  readable = true;
  const std::string name(kNamingJournalName);
  struct stat info {};
  if (::fstatat(work, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  readable = false;
  if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return std::nullopt;
  Handle handle(::openat(work, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!handle.valid()) return std::nullopt;
  // A journal lists every output of its run: it may be longer than a marker.
  std::string text;
  char chunk[65536];
  for (;;) {
    ssize_t got = ::read(handle.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    text.append(chunk, static_cast<size_t>(got));
  }
  std::optional<NamingJournal> journal = ParseNamingJournal(text);
  if (!journal) return std::nullopt;
  for (const NamingEntry& entry : journal->entries) {
    if (!IsNameOfSets(entry.name, set_names)) return std::nullopt;
  }
  readable = true;
  return journal;
}

// The names of the kept files that journal accounts for.
std::vector<std::string> KeptNames(const std::optional<NamingJournal>& journal) {
  std::vector<std::string> names;
  if (!journal) return names;
  for (const NamingEntry& entry : journal->entries) {
    if (entry.kept > 0) names.push_back(KeptFileName(entry.name, entry.kept));
  }
  return names;
}

bool OwnedByMe(int handle) {
  struct stat info {};
  return ::fstat(handle, &info) == 0 && info.st_uid == ::geteuid();
}

// Whether the open file is still the one named name in folder: a cleaner in
// another process may have removed it since it was opened.
bool StillNamed(int folder, const std::string& name, int handle) {
  struct stat named {
  }, opened{};
  return ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(handle, &opened) == 0 &&
         IdOf(named) == IdOf(opened);
}

std::vector<FileId> IdsOf(const std::vector<std::string>& paths) {
  std::vector<FileId> ids;
  for (const std::string& path : paths) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) ids.push_back(IdOf(info));
  }
  return ids;
}

// The temporaries in the work folder, when it holds nothing but them, its
// marker, its journal and the kept files that the journal names (kept_names):
// only regular files of this user, named as a run writing one of set_names
// names them, none of them one of inputs. A kept file is an earlier file of
// the folder, a regular file of any owner, that goes back to its name.
// Otherwise the name of the first entry that is none of these, in foreign.
std::optional<std::vector<std::string>> OnlyTemporaries(int work, const std::vector<std::string>& set_names,
                                                        const std::vector<std::string>& kept_names,
                                                        const std::vector<FileId>& inputs, std::string& foreign) {
  std::vector<std::string> temporaries;
  for (std::string& name : EntryNames(work)) {
    struct stat info {};
    if (std::find(kept_names.begin(), kept_names.end(), name) != kept_names.end()) {
      if (::fstatat(work, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) continue;
      foreign = std::move(name);
      return std::nullopt;
    }
    if (name == kNamingJournalName || name == kResumeJournalName) continue;
    const bool regular_and_mine = ::fstatat(work, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                                  S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                                  std::find(inputs.begin(), inputs.end(), IdOf(info)) == inputs.end();
    const bool of_the_run =
        name == kWorkMarkerName || std::any_of(set_names.begin(), set_names.end(),
                                               [&](const std::string& set) { return IsTemporaryOfSet(name, set); });
    if (!regular_and_mine || !of_the_run) {
      foreign = std::move(name);
      return std::nullopt;
    }
    if (name != kWorkMarkerName) temporaries.push_back(std::move(name));
  }
  return temporaries;
}

std::string NamesText(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// Removes the work folder name in parent when a killed run left it, after
// putting back the earlier files that a run killed while naming kept aside;
// adds to lines what was put back, and why a dead run's folder of this user
// that holds something else (or a file that cannot go back) stays.
void RemoveIfStale(const std::string& folder, int parent, const std::string& name, int work,
                   const std::vector<FileId>& inputs, std::vector<std::string>& lines) {
  if (!OwnedByMe(work)) return;
  Handle marker(OpenMarker(work, O_RDWR));
  const std::string marker_name(kWorkMarkerName);
  // A lock that can be had means the run that made the folder is gone; held
  // from here on, it keeps any other cleaner out.
  if (!marker.valid() || !OwnedByMe(marker.get()) || ::flock(marker.get(), LOCK_EX | LOCK_NB) != 0 ||
      !StillNamed(work, marker_name, marker.get())) {
    return;
  }
  std::optional<WorkMarker> said = ReadMarker(marker.get());
  if (!said) return;
  // A run that ended early kept it to be resumed: only a run that starts
  // that work over removes it.
  if (ReadResumeJournal(JoinPath(folder, name))) return;
  const std::string shown = "the work folder '" + JoinPath(folder, name) + "' of a run of Partiva that ended early";
  bool journal_readable = true;
  const std::optional<NamingJournal> journal = ReadJournal(work, said->set_names, journal_readable);
  std::string foreign = std::string(kNamingJournalName);
  std::optional<std::vector<std::string>> temporaries;
  if (journal_readable) temporaries = OnlyTemporaries(work, said->set_names, KeptNames(journal), inputs, foreign);
  if (!temporaries) {
    lines.push_back("Left " + shown + ": '" + foreign + "' in it is not one of that run's files.");
    return;
  }
  if (journal && journal->done) {
    DropKeptFiles(work, *journal);
  } else if (journal) {
    const PutBackResult result = PutBackKeptFiles(parent, work, *journal);
    if (!result.put_back.empty()) {
      lines.push_back("Put back what a run of Partiva killed while naming its files had replaced: " +
                      NamesText(result.put_back));
    }
    if (!result.failed.empty()) {
      lines.push_back("Left " + shown +
                      ": earlier files in it could not go back to their names: " + NamesText(result.failed));
      return;
    }
  }
  for (const std::string& temporary : *temporaries) ::unlinkat(work, temporary.c_str(), 0);
  ::unlinkat(work, std::string(kNamingJournalName).c_str(), 0);
  ::unlinkat(work, std::string(kResumeJournalName).c_str(), 0);
  ::unlinkat(work, marker_name.c_str(), 0);
  if (StillNamed(parent, name, work)) ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

}  // namespace

std::vector<std::string> RemoveStaleWorkFolders(const std::string& folder, const std::vector<std::string>& inputs) {
  const std::vector<FileId> input_ids = IdsOf(inputs);
  std::vector<std::string> left;
  ForEachWorkFolder(folder, [&](int parent, const std::string& name, int work) {
    RemoveIfStale(folder, parent, name, work, input_ids, left);
  });
  return left;
}

std::string SetWriter::Text() const {
  const std::string process = "process " + std::to_string(pid);
  return run.empty() ? process : "a " + run + ", " + process;
}

std::optional<SetWriter> FindSetWriter(const std::string& folder, std::string_view set_name,
                                       const std::string& own_work) {
  std::optional<SetWriter> writer;
  const std::string own_name = own_work.empty() ? std::string() : ExtractFileName(own_work);
  ForEachWorkFolder(folder, [&](int, const std::string& name, int work) {
    if (writer || name == own_name) return;
    Handle marker(OpenMarker(work, O_RDONLY));
    // A shared lock does not stand in the way of other readers; it cannot be
    // had while the run that wrote the marker holds its lock.
    if (!marker.valid() || ::flock(marker.get(), LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK) return;
    std::optional<WorkMarker> said = ReadMarker(marker.get());
    if (said && std::find(said->set_names.begin(), said->set_names.end(), set_name) != said->set_names.end()) {
      writer = SetWriter{said->pid, said->run};
    }
  });
  return writer;
}

bool SetBeingWritten(const std::string& folder, std::string_view set_name) {
  return FindSetWriter(folder, set_name).has_value();
}

}  // namespace partiva
