// Files as raw byte streams over POSIX open/read/write/fstat/close. Every
// failure raises FileError naming the file and the system's reason.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "support/file_stamp.h"

namespace partiva {

// The name under which a run reads its standard input: what the log and the
// error messages show, and what a test's injected fault names.
inline constexpr char kStandardInputName[] = "standard input";

class RawFile {
 public:
  // An existing file, read only; other processes may read and write it.
  static RawFile OpenForReading(const std::string& path);
  // The same, for a file the user knows by another name (a temporary that
  // will take shown_as's place): messages and injected faults name shown_as.
  static RawFile OpenForReading(const std::string& path, const std::string& shown_as);
  // The same for a file that a folder listing has just shown as a regular
  // file: that listing stands for the look at its status before the open,
  // which costs a set of thousands of small pieces a call for each.
  static RawFile OpenListedForReading(const std::string& path);
  // A new empty file, replacing (truncating) any file of that name.
  static RawFile Create(const std::string& path);
  // A new empty file at path, or nothing when path is taken. Its messages,
  // and the faults that tests inject, name shown_as: the name the user knows
  // it by.
  static std::optional<RawFile> CreateNew(const std::string& path, const std::string& shown_as);

  // A stream that is already open (standard input: a pipe, a terminal or a
  // file), read from where it stands to its end. The descriptor is
  // duplicated, so closing the RawFile leaves fd open. Messages and
  // injected faults name shown_as. A read of a pipe, terminal or socket
  // waits for its bytes in short steps and stops waiting once stop is set:
  // it then gives what it has, and the caller sees stop at its next test.
  static RawFile OpenStream(int fd, const std::string& shown_as, const std::atomic<bool>* stop = nullptr);

  // An existing file opened to be written in place: nothing is cut off.
  static RawFile OpenForUpdate(const std::string& path, const std::string& shown_as);
  RawFile() = default;
  RawFile(RawFile&& other) noexcept;
  RawFile& operator=(RawFile&& other) noexcept;
  RawFile(const RawFile&) = delete;
  RawFile& operator=(const RawFile&) = delete;
  ~RawFile();  // closes quietly when Close was not called

  // Reads up to count bytes; fewer only at the end of the file, or of a
  // stream that was asked to stop waiting (see OpenStream).
  int64_t Read(void* buffer, int64_t count);
  // Writes count bytes and gives the number written. Fewer means the device
  // or the file-size limit ran out of room (a short write); any other
  // failure raises FileError.
  int64_t Write(const void* buffer, int64_t count);
  // Why the last short write fell short, as "'<path>': <reason>".
  std::string ShortWriteReason() const;
  int64_t Length();
  // Asks the system to start writing length bytes from offset to the disk
  // without waiting for it, so a run's data does not pile up in the cache
  // for a flush at its end. Only advice: nothing is reported.
  void StartWriteBack(int64_t offset, int64_t length);
  // Cuts the file (open for writing) to length bytes.
  void Truncate(int64_t length);
  // Reads up to count bytes from offset on, leaving the file position alone;
  // fewer only at the end of the file.
  int64_t ReadAt(void* buffer, int64_t count, int64_t offset);
  // Writes at offset, leaving the file position alone; short only as Write is.
  int64_t WriteAt(const void* buffer, int64_t count, int64_t offset);
  // Copies up to count bytes from this file's position to target's position
  // inside the system, without passing them through a buffer of ours, and
  // moves both positions on. Gives the bytes copied (0 at the end of this
  // file), or nothing when the system did not copy: it cannot copy between
  // these two files, or the copy failed. Both positions are then as they
  // were, and the caller copies through its own buffer, whose read or write
  // reports any error with its true reason.
  std::optional<int64_t> CopyInto(RawFile& target, int64_t count);
  // Where the next Read or Write begins, and moving it.
  int64_t Position() const;
  void Seek(int64_t position);
  // Which file this is, its size and times (see file_stamp.h).
  FileStamp Stamp() const;
  // Asks the system to drop the file's cached pages, after writing out any
  // that are not yet on the device, so that the next read comes from the
  // device and not from memory. Best effort: a device that cannot say more
  // leaves the cache as it is.
  void DropCachedPages();
  void Close();

  bool IsOpen() const { return fd_ >= 0; }
  int Handle() const { return fd_; }
  const std::string& Path() const { return path_; }

 private:
  RawFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  // The open itself, once any look before it has found no device or FIFO.
  static RawFile OpenCheckedForReading(const std::string& path, const std::string& shown_as);
  // Read at offset, or at the file position when offset is negative.
  int64_t ReadFrom(void* buffer, int64_t count, int64_t offset);
  int64_t WriteFrom(const void* buffer, int64_t count, int64_t offset);
  int fd_ = -1;
  std::string path_;
  int short_write_error_ = 0;  // errno of the last short write; 0 when none was given
  bool waits_ = false;         // a stream whose reads wait (see OpenStream)
  const std::atomic<bool>* stop_ = nullptr;
};

// Asks for a 1 MiB buffer when fd is a pipe, so that the programs on its
// two ends take turns less often. Only advice: a pipe that keeps its size,
// or no pipe at all, is used as it is.
void AskForLargePipe(int fd);

}  // namespace partiva
