// Whether an open descriptor is one of some named files: a run that writes
// to a stream it was handed (standard output) while it reads the files
// would overwrite what it reads, as "cat a > a" would.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace partiva {

// The first of paths that names the very file open as fd (the same device
// and inode), or nothing. A path that names nothing, and a descriptor that
// is not open, match nothing.
std::optional<std::string> PathOpenAs(int fd, const std::vector<std::string>& paths);

}  // namespace partiva
