#include "join/join_page.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The sum of the pieces' sizes, as GetFileSize64 counts them (0 for a piece
// that is gone or a folder). All pieces share the folder part, so each size is
// taken relative to one handle on that folder instead of resolving the whole
// path again: the refresh runs after every keystroke, for up to 9999 pieces.
int64_t TotalSize(const std::string& folder, const std::vector<std::string>& files) {
  int64_t total = 0;
  int handle = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) {
    for (const std::string& path : files) total += GetFileSize64(path);
    return total;
  }
  for (const std::string& path : files) {
    struct stat info {};
    const char* name = path.c_str() + folder.size();
    if (::fstatat(handle, name, &info, 0) == 0 && !S_ISDIR(info.st_mode)) total += info.st_size;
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
  std::string target(text);
  if (target.back() != '/') target += '/';
  return target;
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
