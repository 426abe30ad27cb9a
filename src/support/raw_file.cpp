#include "support/raw_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "support/file_error.h"
#include "support/file_faults.h"
#include "support/stream_wait.h"

namespace partiva {
namespace {

// A read or write of at most this many bytes per system call: Linux moves at
// most about 2 GiB per call anyway, and this keeps the counts in range.
constexpr int64_t kMaxChunk = 1 << 30;

bool IsOutOfRoom(int error) { return error == ENOSPC || error == EFBIG || error == EDQUOT; }

// Refuses what is no regular file: a folder, or a pipe or device, whose
// stream has no length to verify and may never end.
void RequireRegularFile(const struct stat& info, const std::string& path, int fd) {
  if (S_ISREG(info.st_mode)) return;
  if (fd >= 0) ::close(fd);
  if (S_ISDIR(info.st_mode)) ThrowFileError("cannot open", path, EISDIR);
  ThrowFileError("cannot open", path, "not a regular file");
}

}  // namespace

constexpr off_t kSequentialHintFrom = off_t{1} << 20;

RawFile RawFile::OpenForReading(const std::string& path) { return OpenForReading(path, path); }

RawFile RawFile::OpenForReading(const std::string& path, const std::string& shown_as) {
  if (FaultHit f = CheckFileFault(FileOp::Open, shown_as); f.hit) ThrowFileError("cannot open", shown_as, f.error);
  // A device is never opened (opening some has effects), and a FIFO that
  // is swapped in after this test does not block the open.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) RequireRegularFile(info, shown_as, -1);
  return OpenCheckedForReading(path, shown_as);
}

RawFile RawFile::OpenListedForReading(const std::string& path) {
  if (FaultHit f = CheckFileFault(FileOp::Open, path); f.hit) ThrowFileError("cannot open", path, f.error);
  return OpenCheckedForReading(path, path);
}

RawFile RawFile::OpenCheckedForReading(const std::string& path, const std::string& shown_as) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) ThrowFileError("cannot open", shown_as, errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) info.st_mode = S_IFREG;  // reading will tell
  RequireRegularFile(info, shown_as, fd);
  // Of the status flags only O_NONBLOCK was set, and the kernel's own read
  // ahead covers a small file: a set of thousands of small pieces pays for
  // each call once per piece.
  ::fcntl(fd, F_SETFL, 0);
  if (info.st_size > kSequentialHintFrom) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return RawFile(fd, shown_as);
}

RawFile RawFile::OpenStream(int fd, const std::string& shown_as, const std::atomic<bool>* stop) {
  if (FaultHit f = CheckFileFault(FileOp::Open, shown_as); f.hit) ThrowFileError("cannot open", shown_as, f.error);
  int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) ThrowFileError("cannot open", shown_as, errno);
  AskForLargePipe(own);
  RawFile stream(own, shown_as);
  // A redirected file is read as any file, without a wait before each read.
  stream.waits_ = StreamReadsWait(own);
  stream.stop_ = stop;
  return stream;
}

// A pipe's 64 KiB make its two ends take turns sixteen times for each MiB.
// 1 MiB is what an unprivileged process may ask for by default
// (/proc/sys/fs/pipe-max-size).
void AskForLargePipe(int fd) { ::fcntl(fd, F_SETPIPE_SZ, 1 << 20); }

RawFile RawFile::Create(const std::string& path) {
  if (FaultHit f = CheckFileFault(FileOp::Create, path); f.hit) ThrowFileError("cannot create", path, f.error);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) ThrowFileError("cannot create", path, errno);
  return RawFile(fd, path);
}

RawFile RawFile::OpenForUpdate(const std::string& path, const std::string& shown_as) {
  if (FaultHit f = CheckFileFault(FileOp::Create, shown_as); f.hit) ThrowFileError("cannot open", shown_as, f.error);
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) ThrowFileError("cannot open", shown_as, errno);
  return RawFile(fd, shown_as);
}

std::optional<RawFile> RawFile::CreateNew(const std::string& path, const std::string& shown_as) {
  if (FaultHit f = CheckFileFault(FileOp::Create, shown_as); f.hit) ThrowFileError("cannot create", shown_as, f.error);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) return std::nullopt;
  if (fd < 0) ThrowFileError("cannot create", shown_as, errno);
  return RawFile(fd, shown_as);
}

RawFile::RawFile(RawFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      short_write_error_(other.short_write_error_),
      waits_(other.waits_),
      stop_(other.stop_) {}

RawFile& RawFile::operator=(RawFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    short_write_error_ = other.short_write_error_;
    waits_ = other.waits_;
    stop_ = other.stop_;
  }
  return *this;
}

RawFile::~RawFile() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t RawFile::Read(void* buffer, int64_t count) { return ReadFrom(buffer, count, -1); }

int64_t RawFile::ReadAt(void* buffer, int64_t count, int64_t offset) { return ReadFrom(buffer, count, offset); }

int64_t RawFile::ReadFrom(void* buffer, int64_t count, int64_t offset) {
  FaultHit f = CheckFileFault(FileOp::Read, path_);
  if (f.hit && f.error != 0) ThrowFileError("error reading", path_, f.error);
  if (f.hit) count = std::min(count, f.keep_bytes);
  auto* bytes = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    auto size = static_cast<size_t>(std::min(count - done, kMaxChunk));
    // A stream that is asked to stop waiting gives what it has.
    if (waits_ && !WaitUntilReady(fd_, POLLIN, stop_)) break;
    ssize_t n = offset < 0 ? ::read(fd_, bytes + done, size) : ::pread(fd_, bytes + done, size, offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowFileError("error reading", path_, errno);
    if (n == 0) break;  // end of file
    done += n;
  }
  return done;
}

FileStamp RawFile::Stamp() const { return StampOfOpenFile(fd_); }

int64_t RawFile::Position() const {
  const off_t position = ::lseek(fd_, 0, SEEK_CUR);
  if (position < 0) ThrowFileError("cannot find the position in", path_, errno);
  return position;
}

void RawFile::Seek(int64_t position) {
  if (::lseek(fd_, position, SEEK_SET) < 0) ThrowFileError("cannot move the position in", path_, errno);
}

std::optional<int64_t> RawFile::CopyInto(RawFile& target, int64_t count) {
  // A copy inside the system makes no reads or writes of ours for a test's
  // faults to count: under them the caller copies through its buffer.
  if (FileFaultsArmed()) return std::nullopt;
  const off_t source_position = ::lseek(fd_, 0, SEEK_CUR);
  const off_t target_position = ::lseek(target.fd_, 0, SEEK_CUR);
  if (source_position < 0 || target_position < 0) return std::nullopt;
  ssize_t n;
  do {
    n = ::copy_file_range(fd_, nullptr, target.fd_, nullptr, static_cast<size_t>(std::min(count, kMaxChunk)), 0);
  } while (n < 0 && errno == EINTR);
  if (n >= 0) return n;
  ::lseek(fd_, source_position, SEEK_SET);
  ::lseek(target.fd_, target_position, SEEK_SET);
  return std::nullopt;
}

int64_t RawFile::Write(const void* buffer, int64_t count) { return WriteFrom(buffer, count, -1); }

int64_t RawFile::WriteAt(const void* buffer, int64_t count, int64_t offset) { return WriteFrom(buffer, count, offset); }

int64_t RawFile::WriteFrom(const void* buffer, int64_t count, int64_t offset) {
  FaultHit f = CheckFileFault(FileOp::Write, path_);
  if (f.hit && f.error != 0) ThrowFileError("error writing", path_, f.error);
  const int64_t asked = count;
  if (f.hit) count = std::min(count, f.keep_bytes);
  const auto* bytes = static_cast<const char*>(buffer);
  int64_t done = 0;
  int out_of_room = 0;
  while (done < count) {
    auto size = static_cast<size_t>(std::min(count - done, kMaxChunk));
    ssize_t n = offset < 0 ? ::write(fd_, bytes + done, size) : ::pwrite(fd_, bytes + done, size, offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && IsOutOfRoom(errno)) {
      out_of_room = errno;
      break;
    }
    if (n < 0) ThrowFileError("error writing", path_, errno);
    if (n == 0) break;
    done += n;
  }
  // Only a write that falls short records why: writes of different
  // stretches of one file may then run side by side.
  if (done < asked) short_write_error_ = out_of_room;
  return done;
}

std::string RawFile::ShortWriteReason() const {
  std::string reason =
      short_write_error_ != 0 ? std::strerror(short_write_error_) : "the system took fewer bytes than it was given";
  return "'" + path_ + "': " + reason;
}

int64_t RawFile::Length() {
  if (FaultHit f = CheckFileFault(FileOp::Length, path_); f.hit)
    ThrowFileError("cannot get the size of", path_, f.error);
  struct stat info {};
  if (::fstat(fd_, &info) != 0) ThrowFileError("cannot get the size of", path_, errno);
  return info.st_size;
}

void RawFile::DropCachedPages() {
  // Dirty pages are not dropped, so they are written first (without the
  // device cache flush of fdatasync, which is not needed to drop them); on
  // read-only media there is nothing to write.
  ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
}

void RawFile::StartWriteBack(int64_t offset, int64_t length) {
  ::sync_file_range(fd_, offset, length, SYNC_FILE_RANGE_WRITE);
}

void RawFile::Truncate(int64_t length) {
  int result;
  do {
    result = ::ftruncate(fd_, length);
  } while (result != 0 && errno == EINTR);
  if (result != 0) ThrowFileError("cannot cut back", path_, errno);
}

void RawFile::Close() {
  if (fd_ < 0) return;
  int fd = std::exchange(fd_, -1);
  if (FaultHit f = CheckFileFault(FileOp::Close, path_); f.hit) {
    ::close(fd);
    ThrowFileError("error closing", path_, f.error);
  }
  if (::close(fd) != 0 && errno != EINTR) ThrowFileError("error closing", path_, errno);
}

}  // namespace partiva
