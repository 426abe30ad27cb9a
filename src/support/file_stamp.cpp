#include "support/file_stamp.h"

#include <sys/stat.h>
#include <time.h>

namespace partiva {
namespace {

int64_t Nanoseconds(const timespec& time) { return int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec; }

FileStamp FromStat(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return {};
  return {true,         static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
          info.st_size, Nanoseconds(info.st_mtim),          Nanoseconds(info.st_ctim)};
}

}  // namespace

FileStamp StampOfPath(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return {};
  return FromStat(info);
}

FileStamp StampOfOpenFile(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return {};
  return FromStat(info);
}

int64_t WallClockNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

int64_t StampGranularityNs() {
  // File times come from the coarse clock, which advances once per timer
  // tick; 10 ms covers the slowest common tick when the query fails.
  timespec resolution{};
  if (::clock_getres(CLOCK_REALTIME_COARSE, &resolution) != 0) return 20'000'000;
  return 2 * Nanoseconds(resolution);
}

}  // namespace partiva
