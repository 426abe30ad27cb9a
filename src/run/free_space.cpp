/*
 * Asks the file system for its free bytes, compares them with what a run needs and words the
 * difference. A failed query ends as no shortfall, so it does not hold a run back.
 */
#include "run/free_space.h"

#include <sys/statvfs.h>

#include "run/progress_text.h"
#include "support/shown_text.h"

namespace partiva {

std::optional<int64_t> FreeBytesIn(const std::string& folder) {
  struct statvfs info {};
  if (::statvfs(folder.empty() ? "." : folder.c_str(), &info) != 0) return std::nullopt;
  // f_bavail counts units of f_frsize, and both are widened first so that the product is taken in
  // 64 bits.
  return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

std::optional<SpaceShortfall> SpaceShortfallIn(const std::string& folder, int64_t needed) {
  const std::optional<int64_t> free = FreeBytesIn(folder);
  if (!free || needed <= *free) return std::nullopt;
  return SpaceShortfall{FolderAsShown(folder), needed, *free};
}

std::string FolderAsShown(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder.empty() ? "." : folder;
}

std::string SpaceShortfallText(const SpaceShortfall& shortfall, char decimal_separator) {
  return "needs " + ByteAmountText(shortfall.needed, decimal_separator) + " in " +
         EscapeControlCharacters(shortfall.folder) + ", " + ByteAmountText(shortfall.free, decimal_separator) + " free";
}

int64_t RoundedToBlocks(int64_t length, int64_t block_size) {
  if (block_size <= 0) return length;
  // Adding block_size - 1 makes the division round up: with blocks of 4096, a length of 4097 gives
  // 8192, while 4096 stays 4096 and 0 stays 0.
  return (length + block_size - 1) / block_size * block_size;
}

}  // namespace partiva
