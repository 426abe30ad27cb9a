// What identifies a file's contents without reading them: which file it is,
// its size and the times of its last change. A write, a truncation or a file
// renamed into its place changes the stamp.
#pragma once

#include <cstdint>
#include <string>

namespace partiva {

struct FileStamp {
  bool exists = false;  // false also for a folder
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;

  bool operator==(const FileStamp&) const = default;
};

// The stamp of whatever path names now; exists is false when it names no
// file (or a folder).
FileStamp StampOfPath(const std::string& path);

// The stamp of an open file.
FileStamp StampOfOpenFile(int fd);

// Nanoseconds since the epoch on the clock that file times come from.
int64_t WallClockNow();

// How long after a stamp was taken a later change may still leave its times
// unchanged: twice the resolution of the clock file systems stamp with.
int64_t StampGranularityNs();

}  // namespace partiva
