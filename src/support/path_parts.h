// The folder part, file-name part and extension of a path, split at '/'.
// A backslash is an ordinary file-name character on Linux.
#pragma once

#include <string>
#include <string_view>

namespace partiva {

inline constexpr char kPathSeparator = '/';

// Everything up to and including the last separator; empty when there is none.
std::string FolderOfPath(std::string_view path);

// Everything after the last separator.
std::string ExtractFileName(std::string_view path);

// The text after the last dot of the file-name part, without the dot; empty
// when the file-name part has no dot.
std::string ExtractFileExt(std::string_view path);

// folder with a separator at its end (empty stays empty).
std::string IncludeTrailingSeparator(std::string_view folder);

// The folder with exactly one separator between it and name (none is added
// when folder is empty or already ends in one).
std::string JoinPath(std::string_view folder, std::string_view name);

}  // namespace partiva
