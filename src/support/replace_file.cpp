#include "support/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <utility>

#include "support/file_error.h"
#include "support/file_faults.h"
#include "support/path_parts.h"

namespace partiva {

ReplacementFile ReplacementFile::Create(const std::string& final_path, WorkFolder& work) {
  if (!work.Exists() || !work.IsInParent(final_path)) {
    throw std::logic_error("'" + final_path + "' is not in the folder of the work folder '" + work.Path() + "'");
  }
  // Only a file that someone else put into the work folder takes a name.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = work.TemporaryPath(ExtractFileName(final_path));
    if (std::optional<RawFile> file = RawFile::CreateNew(temporary, final_path)) {
      return Adopt(final_path, std::move(temporary), std::move(*file));
    }
  }
  ThrowFileError("cannot create", final_path, EEXIST);
}

ReplacementFile ReplacementFile::Create(const std::string& final_path) {
  WorkFolder work = WorkFolder::Create(FolderOfPath(final_path), ExtractFileName(final_path));
  ReplacementFile replacement = Create(final_path, work);
  replacement.own_work_ = std::move(work);
  return replacement;
}

FileStamp StampOfName(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::lstat(path.c_str(), &info) != 0) return {};
  return {true,
          static_cast<uint64_t>(info.st_dev),
          static_cast<uint64_t>(info.st_ino),
          info.st_size,
          int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec,
          int64_t{info.st_ctim.tv_sec} * 1'000'000'000 + info.st_ctim.tv_nsec};
}

ReplacementFile ReplacementFile::Adopt(const std::string& final_path, std::string temporary, RawFile file) {
  ReplacementFile replacement;
  replacement.seen_at_final_ = StampOfName(final_path);
  replacement.final_path_ = final_path;
  replacement.temporary_path_ = std::move(temporary);
  replacement.file_ = std::move(file);
  return replacement;
}

ReplacementFile ReplacementFile::Resume(const std::string& final_path, std::string temporary) {
  return Adopt(final_path, std::move(temporary), RawFile());
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : final_path_(std::move(other.final_path_)),
      temporary_path_(std::exchange(other.temporary_path_, {})),
      file_(std::move(other.file_)),
      committed_(other.committed_),
      seen_at_final_(other.seen_at_final_),
      own_work_(std::exchange(other.own_work_, std::nullopt)) {}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this != &other) {
    Discard();
    final_path_ = std::move(other.final_path_);
    temporary_path_ = std::exchange(other.temporary_path_, {});
    file_ = std::move(other.file_);
    committed_ = other.committed_;
    seen_at_final_ = other.seen_at_final_;
    own_work_ = std::exchange(other.own_work_, std::nullopt);
  }
  return *this;
}

ReplacementFile::~ReplacementFile() { Discard(); }

namespace {

// Forces the file's data to the device. A file already closed is opened
// again for it: a run keeps thousands of closed pieces waiting for their
// names, and must not hold a descriptor for each.
void FlushFile(RawFile& file, const std::string& temporary, const std::string& shown_as) {
  const int handle = file.IsOpen() ? file.Handle() : ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) ThrowFileError("error flushing", shown_as, errno);
  int result;
  while ((result = ::fsync(handle)) != 0 && errno == EINTR) {
  }
  const int error = errno;
  if (!file.IsOpen()) ::close(handle);
  if (result != 0) ThrowFileError("error flushing", shown_as, error);
}

}  // namespace

void ReplacementFile::Commit(Flush flush) {
  if (flush == Flush::First) FlushFile(file_, temporary_path_, final_path_);
  file_.Close();
  if (FaultHit f = CheckFileFault(FileOp::Rename, final_path_); f.hit) {
    ThrowFileError("cannot put the new file in place of", final_path_, f.error);
  }
  CheckFinalPathUnchanged();
  // Within one file system, as the work folder lies in the final folder.
  if (::rename(temporary_path_.c_str(), final_path_.c_str()) != 0) {
    ThrowFileError("cannot put the new file in place of", final_path_, errno);
  }
  committed_ = true;
  own_work_.reset();
}

void ReplacementFile::CheckFinalPathUnchanged() const {
  // Another program may have put its own file there since the run looked:
  // the run's file must not take the place of one it never saw.
  if (StampOfName(final_path_) != seen_at_final_) {
    throw FinalNameChangedError("'" + final_path_ + "' is no longer the file this run found there: it was " +
                                "changed or replaced meanwhile, and is left as it is");
  }
}

void ReplacementFile::KeepTemporary() noexcept {
  file_ = RawFile();
  temporary_path_.clear();
}

void ReplacementFile::Discard() noexcept {
  file_ = RawFile();  // closes quietly
  if (!committed_ && !temporary_path_.empty()) ::unlink(temporary_path_.c_str());
  temporary_path_.clear();
  own_work_.reset();
}

}  // namespace partiva
