#include "join/join_page.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <future>

#include "join/piece_discovery.h"
#include "support/file_checksum.h"
#include "support/folder_exists.h"
#include "support/number_format.h"
#include "support/path_parts.h"

namespace partiva {
namespace {

constexpr int64_t kKiB = 1024;
constexpr int64_t kMiB = kKiB * 1024;
constexpr int64_t kGiB = kMiB * 1024;

std::string Scaled(int64_t total, int64_t unit, const char* unit_name, char decimal_separator) {
  return FormatFixed1(static_cast<double>(total) / static_cast<double>(unit), 5, decimal_separator) + " " +
         unit_name;
}

// The sum of sizes of files[begin, end) as GetFileSize64 counts them (0 for a
// piece that is gone or a folder), each taken relative to the folder handle
// instead of resolving the whole path again.
int64_t SumSizes(int handle, size_t name_offset, const std::vector<std::string>& files, size_t begin, size_t end) {
  int64_t total = 0;
  for (size_t i = begin; i < end; ++i) {
    struct stat info {};
    if (::fstatat(handle, files[i].c_str() + name_offset, &info, 0) == 0 && !S_ISDIR(info.st_mode)) {
      total += info.st_size;
    }
  }
  return total;
}

// The refresh runs after every keystroke, for up to 9999 pieces, and one size
// query is all it costs per piece: a large set is measured on two threads.
int64_t TotalSize(const std::string& folder, const std::vector<std::string>& files) {
  constexpr size_t kParallelFrom = 512;
  int handle = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) {
    int64_t total = 0;
    for (const std::string& path : files) total += GetFileSize64(path);
    return total;
  }
  int64_t total = 0;
  if (files.size() < kParallelFrom) {
    total = SumSizes(handle, folder.size(), files, 0, files.size());
  } else {
    size_t half = files.size() / 2;
    auto first_half = std::async(std::launch::async, SumSizes, handle, folder.size(), std::cref(files), 0, half);
    total = SumSizes(handle, folder.size(), files, half, files.size()) + first_half.get();
  }
  ::close(handle);
  return total;
}

}  // namespace

std::string JoinSizeLabel(int64_t total, char decimal_separator) {
  if (total > kGiB) return Scaled(total, kGiB, "GB", decimal_separator);
  if (total > kMiB) return Scaled(total, kMiB, "MB", decimal_separator);
  if (total > kKiB) return Scaled(total, kKiB, "KB", decimal_separator);
  if (total > 0) return Scaled(total, 1, "Bytes", decimal_separator);
  return "0 Bytes";
}

std::string JoinCountLabel(size_t count) {
  if (count == 0) return "Not a split file!";
  if (count == 1) return "Only 1 file found!";
  return std::to_string(count);
}

std::optional<std::string> JoinTargetFromText(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return IncludeTrailingSeparator(text);
}

JoinPageView ComputeJoinPage(const std::string& join_source, const std::string& join_target,
                             char decimal_separator) {
  JoinPageView view;
  view.files = FindJoinFiles(join_source);
  view.total = TotalSize(ExtractFilePath(join_source), view.files);
  view.size_label = JoinSizeLabel(view.total, decimal_separator);
  view.count_label = JoinCountLabel(view.files.size());
  view.join_enabled = view.files.size() >= 2 && FolderExists(join_target);
  return view;
}

}  // namespace partiva
