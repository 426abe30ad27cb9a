/*
 * Splits and joins paths as text alone, without touching the disk; FolderOfPath keeps its
 * separator, so JoinPath restores the original path.
 */
#include "support/path_parts.h"

namespace partiva {

std::string FolderOfPath(std::string_view path) {
  auto slash = path.rfind(kPathSeparator);
  if (slash == std::string_view::npos) return {};
  return std::string(path.substr(0, slash + 1));
}

std::string ExtractFileName(std::string_view path) {
  auto slash = path.rfind(kPathSeparator);
  if (slash == std::string_view::npos) return std::string(path);
  return std::string(path.substr(slash + 1));
}

std::string ExtractFileExt(std::string_view path) {
  auto dot = path.rfind('.');
  auto slash = path.rfind(kPathSeparator);
  if (dot == std::string_view::npos) return {};
  // In "a.d/b" the dot at 1 precedes the slash at 3: no extension.
  if (slash != std::string_view::npos && dot < slash) return {};
  return std::string(path.substr(dot + 1));
}

std::string IncludeTrailingSeparator(std::string_view folder) {
  std::string result(folder);
  // An empty folder stays empty: a separator would turn a relative name into one under the root.
  if (!result.empty() && result.back() != kPathSeparator) result += kPathSeparator;
  return result;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  return IncludeTrailingSeparator(folder) + std::string(name);
}

}  // namespace partiva
