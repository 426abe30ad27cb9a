#include "support/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <utility>

#include "support/file_error.h"
#include "support/path_parts.h"

namespace partiva {
namespace {

constexpr std::string_view kTemporarySuffix = ".partiva-tmp";
// The final name is cut to this many bytes in the temporary's name, which
// must stay within the 255 bytes a name may have.
constexpr size_t kNameBytesKept = 200;

std::string RandomTag() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  std::string tag;
  for (int i = 0; i < 6; ++i) tag += kLetters[pick(device)];
  return tag;
}

std::string TemporaryPathFor(const std::string& final_path) {
  const std::string name = ExtractFileName(final_path).substr(0, kNameBytesKept);
  return ExtractFilePath(final_path) + "." + name + "." + RandomTag() + std::string(kTemporarySuffix);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

ReplacementFile ReplacementFile::Create(const std::string& final_path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary = TemporaryPathFor(final_path);
    std::optional<RawFile> file = RawFile::CreateNew(temporary, final_path);
    if (!file) continue;  // the name is taken: draw another
    ReplacementFile replacement;
    replacement.final_path_ = final_path;
    replacement.temporary_path_ = temporary;
    replacement.file_ = std::move(*file);
    int handle = replacement.file_.Handle();
    ::flock(handle, LOCK_EX);
    replacement.lock_handle_ = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
    // A cleaner may have taken the new file for a stale one before it was
    // locked: then the name is no longer ours.
    struct stat opened {}, named {};
    if (::fstat(handle, &opened) == 0 && ::stat(temporary.c_str(), &named) == 0 && SameFile(opened, named)) {
      return replacement;
    }
    replacement.temporary_path_.clear();  // nothing of ours to remove
  }
  ThrowFileError("cannot create", final_path, EEXIST);
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : final_path_(std::move(other.final_path_)),
      temporary_path_(std::exchange(other.temporary_path_, {})),
      file_(std::move(other.file_)),
      lock_handle_(std::exchange(other.lock_handle_, -1)),
      committed_(other.committed_) {}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this != &other) {
    Discard();
    final_path_ = std::move(other.final_path_);
    temporary_path_ = std::exchange(other.temporary_path_, {});
    file_ = std::move(other.file_);
    lock_handle_ = std::exchange(other.lock_handle_, -1);
    committed_ = other.committed_;
  }
  return *this;
}

ReplacementFile::~ReplacementFile() { Discard(); }

void ReplacementFile::Commit(Flush flush) {
  file_.Close();
  // lock_handle_ is the same open file, still open after the close.
  if (flush == Flush::First) {
    while (::fsync(lock_handle_) != 0) {
      if (errno != EINTR) ThrowFileError("error flushing", final_path_, errno);
    }
  }
  if (::rename(temporary_path_.c_str(), final_path_.c_str()) != 0) {
    ThrowFileError("cannot put the new file in place of", final_path_, errno);
  }
  committed_ = true;
  ::close(std::exchange(lock_handle_, -1));
}

void ReplacementFile::Discard() noexcept {
  file_ = RawFile();  // closes quietly
  if (!committed_ && !temporary_path_.empty()) ::unlink(temporary_path_.c_str());
  temporary_path_.clear();
  if (lock_handle_ >= 0) ::close(std::exchange(lock_handle_, -1));
}

bool IsReplacementTemporary(std::string_view name) {
  return name.size() > 1 + kTemporarySuffix.size() && name.front() == '.' && name.ends_with(kTemporarySuffix);
}

void RemoveStaleTemporaries(const std::string& folder) {
  DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!listing) return;
  const int folder_handle = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    if (!IsReplacementTemporary(entry->d_name)) continue;
    int handle = ::openat(folder_handle, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) continue;
    struct stat info {};
    // A lock that can be had means the run that made the file is gone.
    if (::fstat(handle, &info) == 0 && S_ISREG(info.st_mode) && ::flock(handle, LOCK_EX | LOCK_NB) == 0) {
      ::unlinkat(folder_handle, entry->d_name, 0);
    }
    ::close(handle);
  }
  ::closedir(listing);
}

}  // namespace partiva
