/*
 * Undoes an unfinished naming step from its journal, one entry at a time. Where an earlier file
 * was kept, PutBack restores it; where the name was free, Free removes the run's own file. What
 * stands at a name is judged by inode, and names are resolved against two open folder descriptors.
 * Neither PutBackKeptFiles nor DropKeptFiles looks at journal.done, so the caller chooses between
 * them.
 */
#include "support/naming_put_back.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace partiva {
namespace {

std::optional<struct stat> EntryAt(int folder, const std::string& name) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return info;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Puts the kept file of entry back at its name, or drops it when someone
// else's file now stands there.
void PutBack(int parent, int work, const NamingEntry& entry, PutBackResult& result) {
  const std::string kept_name = KeptFileName(entry.name, entry.kept);
  const std::optional<struct stat> kept = EntryAt(work, kept_name);
  if (!kept) return;  // never kept, or back already
  const std::optional<struct stat> at_name = EntryAt(parent, entry.name);
  // The name may be used when it is free, still holds the earlier file itself, or holds the run's
  // file as recorded by inode.
  const bool ours_or_free =
      !at_name || SameFile(*at_name, *kept) || (!S_ISDIR(at_name->st_mode) && at_name->st_ino == entry.inode);
  if (!ours_or_free) {
    ::unlinkat(work, kept_name.c_str(), 0);
    return;
  }
  // This must be settled before the rename: renameat reports success and does nothing when both
  // names link to the same file, so the kept name would stay behind.
  if (at_name && SameFile(*at_name, *kept)) {
    // The rename never happened: the earlier file still has its name.
    ::unlinkat(work, kept_name.c_str(), 0);
    return;
  }
  // On failure the kept file stays in the work folder, and the caller's loop goes on to the next
  // entry.
  if (::renameat(work, kept_name.c_str(), parent, entry.name.c_str()) != 0) {
    result.failed.push_back(entry.name + " (" + std::strerror(errno) + ")");
    return;
  }
  result.put_back.push_back(entry.name);
}

void Free(int parent, const NamingEntry& entry, PutBackResult& result) {
  const std::optional<struct stat> at_name = EntryAt(parent, entry.name);
  // A name that is already gone or now holds another file is left alone, so a repeated pass
  // changes nothing here.
  if (!at_name || S_ISDIR(at_name->st_mode) || at_name->st_ino != entry.inode) return;
  if (::unlinkat(parent, entry.name.c_str(), 0) == 0) result.freed.push_back(entry.name);
}

}  // namespace

PutBackResult PutBackKeptFiles(int parent, int work, const NamingJournal& journal) {
  PutBackResult result;
  for (const NamingEntry& entry : journal.entries) {
    if (entry.kept > 0) {
      PutBack(parent, work, entry, result);
    } else {
      Free(parent, entry, result);
    }
  }
  return result;
}

void DropKeptFiles(int work, const NamingJournal& journal) {
  for (const NamingEntry& entry : journal.entries) {
    if (entry.kept > 0) ::unlinkat(work, KeptFileName(entry.name, entry.kept).c_str(), 0);
  }
}

}  // namespace partiva
